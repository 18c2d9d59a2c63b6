// The AutoLISP function SUBR9165: fetches the resource at a URL and hands
// its body back as a string, or nil when the transfer fails.
#pragma once

#include <cstddef>

#include "aced.h"

// The SUBR9165 handler: (SUBR9165 url). Returns RTNORM.
int SUBR9165(resbuf* args);

// libcurl's write callback for the body: appends the block to the
// std::string at `body` and reports it taken; reports nothing taken when the
// string cannot grow, which ends the transfer with a write error.
std::size_t urlFetchWriteCallback(char* data, std::size_t size, std::size_t count,
                                  void* body) noexcept;
