// vardel_icons holds only resources; its entry point has nothing to set up or
// tear down, so it succeeds for every notification.
#include "dllmain.h"

extern "C" vardel_icons::BOOL VARDEL_ICONS_WINAPI DllMain(vardel_icons::HINSTANCE,
                                                          vardel_icons::DWORD,
                                                          vardel_icons::LPVOID) {
    return 1;
}
