#include "system/posix_error.h"

#include <errno.h>

namespace pellow {

// Every errno and the error number it becomes at each site. EINTR never arrives here:
// interrupted calls are retried.
//
//   errno                  open of the file   the directory   a read
//   ENOENT                 53                 76              75
//   ENOTDIR                76                 76              76
//   EACCES, EPERM          75                 53              75
//   EAGAIN (EWOULDBLOCK)   70                 70              70
//   EISDIR, ENXIO, ENODEV  75                 75              75
//   ENOMEDIUM              71                 71              71
//   EMEDIUMTYPE            72                 72              72
//   EIO                    57                 57              57
//   ENOMEM                 7                  7               7
//   EMFILE, ENFILE         53                 53              53
//   anything else          53                 53              75
//
// Denials: error 70 is a file that another process holds. On Linux that is an open that meets
// another process's lease (the open is non-blocking, so that is EWOULDBLOCK) and a read that meets
// a mandatory lock (EAGAIN). EACCES (permission bits, ACLs, security modules) and EPERM (a
// security policy or a seal) are plain denials, 75, like a name that is a directory.
// A directory that may not be listed hides no differently spelt name: the file is not found.
// ENOENT for the directory is the current directory removed under the program: the path is gone.
ErrorNumber PosixErrorNumber(int errno_value, ErrnoSite site) {
  switch (errno_value) {
    case ENOENT:
      if (site == ErrnoSite::kOpenFile) return ErrorNumber::kFileNotFound;
      if (site == ErrnoSite::kDirectory) return ErrorNumber::kPathNotFound;
      return ErrorNumber::kPathFileAccessError;
    case ENOTDIR: return ErrorNumber::kPathNotFound;
    case EACCES:
    case EPERM:
      if (site == ErrnoSite::kDirectory) return ErrorNumber::kFileNotFound;
      return ErrorNumber::kPathFileAccessError;
    case EAGAIN: return ErrorNumber::kPermissionDenied;
    case EISDIR:
    case ENXIO:
    case ENODEV: return ErrorNumber::kPathFileAccessError;
    case ENOMEDIUM: return ErrorNumber::kDiskNotReady;
    case EMEDIUMTYPE: return ErrorNumber::kDiskMediaError;
    case EIO: return ErrorNumber::kDeviceIoError;
    case ENOMEM: return ErrorNumber::kOutOfMemory;
    case EMFILE:
    case ENFILE: return ErrorNumber::kFileNotFound;
  }
  if (site == ErrnoSite::kReadFile) return ErrorNumber::kPathFileAccessError;
  return ErrorNumber::kFileNotFound;
}

}  // namespace pellow
