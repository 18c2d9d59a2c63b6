#include "curl_trace.h"

#include <cstdio>

namespace {

constexpr std::string_view kRedacted = "[redacted]";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Characters that end the user part of a URL when scanning back from '@'.
bool endsUserPart(char c) {
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\'': case '"': case '<': case '>':
    case '(': case ')': case '[': case ']': case ',': case ';': case '=': case '/': case '@':
        return true;
    default:
        return false;
    }
}

// Replaces the password of every "user:password@" in the line.
std::string redactUserParts(std::string_view line) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = line.find('@'); at != std::string_view::npos; at = line.find('@', at + 1)) {
        std::size_t start = at;
        while (start > copied && !endsUserPart(line[start - 1])) --start;
        const std::size_t colon = line.find(':', start);
        if (colon == std::string_view::npos || colon >= at) continue;
        out.append(line.substr(copied, colon + 1 - copied));
        out.append(kRedacted);
        copied = at;
    }
    out.append(line.substr(copied));
    return out;
}

// Replaces the value of an authorisation header line.
std::string redactHeader(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (equalsIgnoringCase(name, "Authorization") ||
            equalsIgnoringCase(name, "Proxy-Authorization")) {
            std::size_t end = line.size();
            while (end > colon && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
            std::string out(line.substr(0, colon + 1));
            out += ' ';
            out += kRedacted;
            out.append(line.substr(end));
            return out;
        }
    }
    return redactUserParts(line);
}

}  // namespace

std::string redactCredentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::size_t length = newline == std::string_view::npos ? text.size() : newline + 1;
        out += redactHeader(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

int curlTraceWithoutCredentials(CURL*, curl_infotype type, char* data, std::size_t size, void*) {
    const char* prefix = nullptr;
    switch (type) {
    case CURLINFO_TEXT: prefix = "* "; break;
    case CURLINFO_HEADER_IN: prefix = "< "; break;
    case CURLINFO_HEADER_OUT: prefix = "> "; break;
    default: return 0;  // neither the body nor TLS data is traced
    }
    try {
        const std::string line = redactCredentials(std::string_view(data, size));
        std::fwrite(prefix, 1, 2, stderr);
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // a trace line that cannot be built is left out
    }
    return 0;
}
