// Just enough of AutoLISP for the stand-in host: reading a call of an
// external function, building its argument list, printing its result.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "aced.h"

namespace korvan {

struct Nil {
    bool operator==(const Nil&) const = default;
};
using Value = std::variant<Nil, std::int32_t, double, AcStdString>;

// One call: (NAME arg ...).
struct Call {
    std::string name;  // upper case, as AutoLISP folds symbols
    std::vector<Value> args;
};

// Reads one call from UTF-8 `source`. Answers the call, or the reason it
// cannot be read in `error`.
std::optional<Call> readCall(std::string_view source, std::string& error);

// An argument list in the host's layout, owning its elements and strings.
class ArgumentList {
public:
    explicit ArgumentList(const std::vector<Value>& values);
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

    // The first element, or null for a call without arguments.
    resbuf* head() { return elements_.empty() ? nullptr : elements_.front().get(); }

private:
    std::vector<std::unique_ptr<resbuf>> elements_;
    std::vector<std::unique_ptr<AcStdString>> strings_;
};

// AutoLISP's printed form of a string: double quotes, with \" \\ \n \r \t
// \e and \nnn (octal) for other control characters; UTF-8 otherwise.
std::string printString(std::basic_string_view<ACHAR> text);

}  // namespace korvan
