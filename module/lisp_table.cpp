#include "lisp_table.h"

#include <iterator>
#include <limits>

#include "acdb18.h"
#include "url_fetch.h"

namespace {

// Adding a function is adding a row: its function code is its index.
constexpr LispFunctionEntry kLispFunctions[] = {
    {ACRX_T("SUBR9165"), SUBR9165},
};

constexpr int kEntryCount = static_cast<int>(std::size(kLispFunctions));
static_assert(kEntryCount - 1 <= std::numeric_limits<short>::max(),
              "every function code must fit in 16 bits");

}  // namespace

void registerLispFunctions() {
    for (int code = 0; code < kEntryCount; ++code) {
        if (acedDefun(kLispFunctions[code].name, static_cast<short>(code)) == 0) return;
    }
}

void dispatchLispFunction() {
    const int code = acedGetFunCode();
    if (code < 0 || code >= kEntryCount) {
        acdbFail(ACRX_T("Received nonexistent function code."));
        return;
    }
    resbuf* args = acedGetArgs();
    kLispFunctions[code].handler(args);
}
