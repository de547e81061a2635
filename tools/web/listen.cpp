#include "listen.h"

#include <regex>

#include "base/error.h"

namespace kvtweb {
namespace {

// The password of "postgresql://user:PASSWORD@host/db" or of "... password=PASSWORD ..."; ""
// when there is none.
std::string passwordOf(const std::string& location) {
    static const std::regex uri(R"(^[a-z]+://[^:/@]*:([^@]*)@)", std::regex::icase);
    static const std::regex pair(R"((?:^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'|\S+))",
                                 std::regex::icase);
    std::smatch m;
    if (std::regex_search(location, m, uri)) return m[1];
    if (std::regex_search(location, m, pair)) return m[1];
    return "";
}

}  // namespace

bool ListenAddress::loopback() const {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string ListenAddress::text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ListenAddress parseListen(const std::string& text) {
    ListenAddress a;
    std::string port = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        a.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']')
            a.host = a.host.substr(1, a.host.size() - 2);
    }
    if (a.host.empty()) a.host = "127.0.0.1";
    const bool digits = !port.empty() && port.size() <= 5 &&
                        port.find_first_not_of("0123456789") == std::string::npos;
    a.port = digits ? std::stoi(port) : 0;
    if (a.port < 1 || a.port > 65535 || a.host.find_first_of(" /[]") != std::string::npos) {
        throw kvtapp::inputError("--listen \"" + text +
                                 "\": give an address and a port, such as 127.0.0.1:8027 or "
                                 "0.0.0.0:8027");
    }
    return a;
}

std::string shownLocation(const std::string& location) {
    return withoutPassword(location, location);
}

std::string withoutPassword(std::string message, const std::string& location) {
    const std::string password = passwordOf(location);
    if (password.empty()) return message;
    for (size_t at = message.find(password); at != std::string::npos;
         at = message.find(password, at + 3)) {
        message.replace(at, password.size(), "***");
    }
    return message;
}

}  // namespace kvtweb
