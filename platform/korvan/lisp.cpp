/*
 * Turns the text of one AutoLISP call into typed values, lays such values out as a linked resbuf
 * list, and prints strings back in AutoLISP's escaped form. readCall runs a Reader once over the
 * source: a single position moves forward while the name and then the arguments are taken off. The
 * first failure writes its reason to the caller's error string and ends the reading. ArgumentList
 * and printString stand apart from the reader and work on finished values.
 */
#include "lisp.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "hosttext.h"

namespace korvan {

namespace {

class Reader {
public:
    Reader(std::string_view source, std::string& error) : src_(source), error_(error) {}

    std::optional<Call> call() {
        skipSpace();
        if (!take('(')) return fail("expected '(' at the start of a call");
        skipSpace();
        Call result;
        result.name = symbol();
        if (result.name.empty()) return fail("expected a function name after '('");
        for (;;) {
            skipSpace();
            if (atEnd()) return fail("missing ')' at the end of the call");
            if (take(')')) break;
            std::optional<Value> value = atom();
            // The reason is already in error_, written by whichever method failed, so it is passed
            // up untouched.
            if (!value) return std::nullopt;
            result.args.push_back(std::move(*value));
        }
        skipSpace();
        if (!atEnd()) return fail("unexpected text after the call");
        return result;
    }

private:
    std::optional<Value> atom() {
        if (peek() == '"') return string();
        if (peek() == '(' ) return failValue("nested expressions are not supported");
        const std::size_t start = pos_;
        // A bracket or quote ends the token without being consumed, so (F 1"a") reads as the
        // integer 1 and the string a.
        while (!atEnd() && !std::isspace(static_cast<unsigned char>(peek())) && peek() != '(' &&
               peek() != ')' && peek() != '"')
            ++pos_;
        const std::string token(src_.substr(start, pos_ - start));
        if (token.empty()) return failValue("unexpected character");
        std::string upper;
        for (char c : token) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "NIL") return Value{Nil{}};
        return number(token);
    }

    // Tries a whole 32-bit integer first and a real second. For 1e5, strtoll stops at the e, so
    // strtod gets its turn and gives 100000.0.
    std::optional<Value> number(const std::string& token) {
        // strtoll and strtod set errno on failure but do not clear it on success, so an old value
        // would look like a range error.
        errno = 0;
        char* end = nullptr;
        const long long integer = std::strtoll(token.c_str(), &end, 10);
        if (*end == '\0' && errno == 0) {
            // 2147483648 fits long long but not the 32-bit value, and is refused here instead of
            // turning into a real.
            if (integer < std::numeric_limits<std::int32_t>::min() ||
                integer > std::numeric_limits<std::int32_t>::max())
                return failValue("integer out of range: " + token);
            return Value{static_cast<std::int32_t>(integer)};
        }
        errno = 0;
        const double real = std::strtod(token.c_str(), &end);
        // strtod also accepts words such as inf and nan; asking for a final digit or point keeps
        // those out, while 2. still counts as a real.
        if (*end == '\0' && errno == 0 && (std::isdigit(static_cast<unsigned char>(token.back())) ||
                                           token.back() == '.'))
            return Value{real};
        return failValue("cannot read the argument '" + token + "'");
    }

    std::optional<Value> string() {
        ++pos_;  // opening quote
        // Escapes are gathered as raw bytes and decoded together at the end, so \303\251 forms the
        // single character é.
        std::string bytes;
        for (;;) {
            if (atEnd()) return failValue("unterminated string");
            const char c = src_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (atEnd()) return failValue("unterminated string");
            const char e = src_[pos_++];
            switch (e) {
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case 'e': bytes += '\x1b'; break;
            case '"': bytes += '"'; break;
            case '\\': bytes += '\\'; break;
            default:
                if (e >= '0' && e <= '7') {
                    // Takes up to three octal digits, the first already in hand: \101 gives 1,
                    // then 8, then 65, the letter A.
                    int code = e - '0';
                    for (int i = 0; i < 2 && !atEnd() && src_[pos_] >= '0' && src_[pos_] <= '7'; ++i)
                        code = code * 8 + (src_[pos_++] - '0');
                    bytes += static_cast<char>(code);
                } else {
                    bytes += e;  // AutoLISP keeps an unknown escape's character
                }
            }
        }
        return Value{hosttext::fromUtf8(bytes)};
    }

    std::string symbol() {
        std::string name;
        while (!atEnd()) {
            const unsigned char c = static_cast<unsigned char>(peek());
            if (std::isspace(c) || c == '(' || c == ')' || c == '"') break;
            name += static_cast<char>(std::toupper(c));
            ++pos_;
        }
        return name;
    }

    void skipSpace() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) ++pos_;
    }
    bool atEnd() const { return pos_ >= src_.size(); }
    // Has no bounds check of its own, so callers must have ruled out atEnd first.
    char peek() const { return src_[pos_]; }
    bool take(char c) {
        if (atEnd() || peek() != c) return false;
        ++pos_;
        return true;
    }
    std::nullopt_t fail(const std::string& why) {
        error_ = why;
        return std::nullopt;
    }
    std::optional<Value> failValue(const std::string& why) {
        error_ = why;
        return std::nullopt;
    }

    std::string_view src_;
    std::string& error_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Call> readCall(std::string_view source, std::string& error) {
    return Reader(source, error).call();
}

ArgumentList::ArgumentList(const std::vector<Value>& values) {
    for (const Value& value : values) {
        auto element = std::make_unique<resbuf>();
        element->rbnext = nullptr;
        if (std::holds_alternative<Nil>(value)) {
            element->restype = RTNIL;
            element->resval.rlong = 0;
        } else if (const auto* integer = std::get_if<std::int32_t>(&value)) {
            element->restype = RTLONG;
            element->resval.rlong = *integer;
        } else if (const auto* real = std::get_if<double>(&value)) {
            element->restype = RTREAL;
            element->resval.rreal = *real;
        } else {
            // The string object sits on the heap, so the pointer stored in rstring stays good when
            // strings_ grows and moves its entries.
            strings_.push_back(std::make_unique<AcStdString>(std::get<AcStdString>(value)));
            element->restype = RTSTR;
            element->resval.rstring = strings_.back()->data();
        }
        // Links the previous element to this one; the last keeps the null rbnext set above, which
        // ends the list.
        if (!elements_.empty()) elements_.back()->rbnext = element.get();
        elements_.push_back(std::move(element));
    }
}

std::string printString(std::basic_string_view<ACHAR> text) {
    std::string out = "\"";
    AcStdString plain;
    // Ordinary characters are converted in runs, not one by one, so that two units forming one
    // character, such as a surrogate pair, reach the converter together.
    const auto flush = [&] {
        out += hosttext::toUtf8(plain);
        plain.clear();
    };
    for (const ACHAR c : text) {
        const char* escape = nullptr;
        switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        case 0x1b: escape = "\\e"; break;
        default: break;
        }
        if (escape != nullptr) {
            // The waiting run must go out before the escape, or the text would change order.
            flush();
            out += escape;
        } else if (c < 0x20 || c == 0x7f) {
            flush();
            char octal[8];
            // Three digits are written even for small codes: character 7 becomes \007, so a digit
            // that follows in the text is not read as part of the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
            out += octal;
        } else {
            plain += c;
        }
    }
    flush();
    out += '"';
    return out;
}

}  // namespace korvan
