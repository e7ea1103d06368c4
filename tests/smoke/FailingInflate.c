/* Preloaded into the program by the smoke test: every gzip stream then
   fails to inflate, as a damaged build's embedded recordings would, so the
   test can see how the program reports that it cannot start. */
#include <zlib.h>

int inflate(z_streamp stream, int flush)
{
    (void) stream;
    (void) flush;
    return Z_DATA_ERROR;
}
