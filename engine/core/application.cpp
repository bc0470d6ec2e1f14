#include "engine/core/application.h"

#include <cstdlib>

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::exit(0);
}
