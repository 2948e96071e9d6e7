#pragma once

// The JDF/JMF document library, all areas.
#include "jdf/Exception.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFElement.h"
#include "jdf/JDFJMF.h"
#include "jdf/JDFNode.h"
#include "jdf/JDFParser.h"
#include "jdf/JDFResource.h"
#include "jdf/JDFTypes.h"
#include "jdf/JMFAnswers.h"
#include "jdf/JMFRequests.h"
#include "jdf/KElement.h"
#include "jdf/Namespaces.h"
#include "jdf/PlatformUtils.h"
#include "jdf/Streams.h"
#include "jdf/WString.h"
