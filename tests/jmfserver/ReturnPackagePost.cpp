// Posts a finished JDF as a return package, as the connector returns it:
//   returnpackagepost <return URL> <JDF file> <device id> <queue entry id>
// with the "configuration.xml" of the current folder. Prints the answer and
// ends with 0 when the return URL accepted it (status 200), else 1.
#include "ReturnTicketSender.h"

#include "ConfigStore.h"
#include "StringUtils.h"

#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 5 || !ConfigStore::Initialize(std::wstring()))
    {
        std::cerr << "usage: returnpackagepost <return URL> <JDF file> <device id> <queue entry id>" << std::endl;
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string jdf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    CReturnTicketSender sender(StringUtils::UniFromUTF8(argv[3]), std::wstring(), StringUtils::UniFromUTF8(argv[1]));
    const bool delivered = sender.SendReturnJDF(StringUtils::UniFromUTF8(jdf), {StringUtils::UniFromUTF8(argv[4])}, {});
    std::wstring answer;
    sender.GetResponse(answer);
    std::cout << (delivered ? "delivered" : "refused") << "\n" << StringUtils::UTF8FromUni(answer) << std::endl;
    ConfigStore::UnInitialize();
    return delivered ? 0 : 1;
}
