// The MPEG-4 decoder's calls that the movie player makes, forwarded to
// libxvidcore, opened at the first movie.
#include <xvid.h>

#include "platform/win32/lazy_library.h"

namespace {
win32::LazyLibrary g_xvidCore("libxvidcore.so.4", "movies");
}  // namespace

ORVEX_LAZY_CALL(g_xvidCore, int, xvid_global, (void* handle, int opt, void* param1, void* param2),
                (handle, opt, param1, param2), XVID_ERR_FAIL)
ORVEX_LAZY_CALL(g_xvidCore, int, xvid_decore, (void* handle, int opt, void* param1, void* param2),
                (handle, opt, param1, param2), XVID_ERR_FAIL)
