#include "jdf/Namespaces.h"
#include "jdf/JDFDoc.h"

namespace JDF
{

const wchar_t* const JDF_NAMESPACE_URI = L"http://www.CIP4.org/JDFSchema_1_1";
const wchar_t* const ZQL_PREFIX = L"ZQL";
const wchar_t* const ZQL_NAMESPACE_URI = L"http://www.zql-printers.example/JDFExtensions_1_0";
const wchar_t* const XSI_NAMESPACE_URI = L"http://www.w3.org/2001/XMLSchema-instance";

} // namespace JDF
