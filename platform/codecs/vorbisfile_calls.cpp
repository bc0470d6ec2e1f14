// The Ogg Vorbis decoder's calls that the sound readers and the movie
// player make, forwarded to libvorbisfile, opened at the first Ogg sound.
#include <vorbis/vorbisfile.h>

#include "platform/win32/lazy_library.h"

namespace {
win32::LazyLibrary g_vorbisFile("libvorbisfile.so.3", "Ogg Vorbis sound");
}  // namespace

// Only an open that succeeded leads to the other calls.
ORVEX_LAZY_CALL(g_vorbisFile, int, ov_open_callbacks,
                (void* datasource, OggVorbis_File* vf, const char* initial, long ibytes, ov_callbacks callbacks),
                (datasource, vf, initial, ibytes, callbacks), OV_EFAULT)
ORVEX_LAZY_CALL(g_vorbisFile, int, ov_clear, (OggVorbis_File * vf), (vf), OV_EFAULT)
ORVEX_LAZY_CALL(g_vorbisFile, vorbis_info*, ov_info, (OggVorbis_File * vf, int link), (vf, link), nullptr)
ORVEX_LAZY_CALL(g_vorbisFile, ogg_int64_t, ov_pcm_total, (OggVorbis_File * vf, int i), (vf, i), OV_EFAULT)
ORVEX_LAZY_CALL(g_vorbisFile, ogg_int64_t, ov_raw_total, (OggVorbis_File * vf, int i), (vf, i), OV_EFAULT)
ORVEX_LAZY_CALL(g_vorbisFile, ogg_int64_t, ov_raw_tell, (OggVorbis_File * vf), (vf), OV_EFAULT)
ORVEX_LAZY_CALL(g_vorbisFile, int, ov_raw_seek, (OggVorbis_File * vf, ogg_int64_t pos), (vf, pos), OV_EFAULT)
ORVEX_LAZY_CALL(g_vorbisFile, long, ov_read,
                (OggVorbis_File * vf, char* buffer, int length, int bigendianp, int word, int sgned, int* bitstream),
                (vf, buffer, length, bigendianp, word, sgned, bitstream), OV_EFAULT)
