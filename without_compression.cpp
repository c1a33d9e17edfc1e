// The compression entry points that the telnet library refers to, for the
// program itself: a caller's subnegotiations are taken out before the
// library sees them, so it never starts a compressed stream, and these
// stand in for the compression library (a twentieth of the program).
// Were one called all the same, it fails as a stream that cannot start.
#include <zlib.h>

extern "C" {

int deflateInit_(z_streamp, int, const char*, int) { return Z_STREAM_ERROR; }
int deflate(z_streamp, int) { return Z_STREAM_ERROR; }
int deflateEnd(z_streamp) { return Z_STREAM_ERROR; }
int inflateInit_(z_streamp, const char*, int) { return Z_STREAM_ERROR; }
int inflate(z_streamp, int) { return Z_STREAM_ERROR; }
int inflateEnd(z_streamp) { return Z_STREAM_ERROR; }

}  // extern "C"
