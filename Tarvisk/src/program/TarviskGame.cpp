// The program's process entry hands over to the Win32 entry point.
#include "Tarvisk/GameMain.h"

int main() { return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW); }
