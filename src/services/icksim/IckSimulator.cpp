// A card reader library that simulates the reader, for tests and demonstrations.
// What the "card" in the reader holds comes from the environment at each read:
//   ICK_SIM_CARD_<port> or ICK_SIM_CARD   "CARDNO,INNERNO"  a card (the inner number
//                                          defaults to the card number)
//                                          "#NN"            the read fails with code NN
//                                          unset or empty   no card: code 2
//                                          "!"              the library fails inside the
//                                                           call (raises an exception)
//   ICK_SIM_KIND                           the card's kinds, separated by ","; a read for
//                                          another kind gives 23
//   ICK_SIM_VERSION                        the library version (default 20)
// Every read is counted in ICK_SIM_LOG (a file), one line "port readerKind cardKind" each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string env(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

void copyOut(char *target, const std::string &text)
{
    if (!target)
        return;
    const std::size_t n = text.size() < 255 ? text.size() : 255;
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ICK_DLL_BBH(void)
{
    const std::string version = env("ICK_SIM_VERSION");
    return version.empty() ? 20 : std::atoi(version.c_str());
}

__attribute__((visibility("default"))) int ICK_DKH(const char *readMode, int port,
                                                   const char *readerKind, const char *cardKind,
                                                   char *cardNo, char *innerNo)
{
    copyOut(cardNo, "");
    copyOut(innerNo, "");
    const std::string log = env("ICK_SIM_LOG");
    if (!log.empty()) {
        if (FILE *f = std::fopen(log.c_str(), "a")) {
            std::fprintf(f, "%d %s %s\n", port, readerKind ? readerKind : "",
                         cardKind ? cardKind : "");
            std::fclose(f);
        }
    }
    std::string card = env("ICK_SIM_CARD_" + std::to_string(port));
    if (card.empty())
        card = env("ICK_SIM_CARD");
    if (card.empty())
        return 2;
    if (card[0] == '#')
        return std::atoi(card.c_str() + 1);
    if (card == "!")
        throw std::runtime_error("reader failure");
    const std::string kinds = env("ICK_SIM_KIND");
    if (!kinds.empty() && cardKind &&
        (',' + kinds + ',').find(',' + std::string(cardKind) + ',') == std::string::npos)
        return 23;
    const std::size_t comma = card.find(',');
    copyOut(cardNo, card.substr(0, comma));
    copyOut(innerNo, comma == std::string::npos ? card : card.substr(comma + 1));
    return 0;
}

__attribute__((visibility("default"))) const char *ICK_ErrorString(int code, const char *,
                                                                   const char *)
{
    switch (code) {
    case 0:
        return "OK";
    case 2:
        return "NO CARD";
    case 23:
        return "WRONG CARD KIND";
    case 21:
        return "CARD INVALID";
    case 24:
        return "CARD NOT WRITTEN";
    default:
        return "READER ERROR";
    }
}

} // extern "C"
