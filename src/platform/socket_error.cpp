/*
 * Translates errno values and resolver results into Windows Sockets numbers, and those numbers
 * into names for logs. Both tables are constant and searched from the top, so the first matching
 * row decides. The name table is expanded from the same macro list as the enum in the header,
 * which keeps names and numbers in step. Results are positive; callers negate them when they
 * report a failure.
 */
#include "platform/socket_error.h"

#include <netdb.h>

#include <cerrno>

namespace platform {

namespace {

struct ErrnoRow {
  int err;
  int32_t wsa;
};

// errno -> Windows Sockets number. Linux has a few values Windows folds into
// one number (EAGAIN/EWOULDBLOCK, ENFILE/EMFILE, ENOMEM/ENOBUFS); the library
// never shuts a socket down for writing, so EPIPE means the peer broke the
// connection, which Windows reports as a reset.
constexpr ErrnoRow kErrnoRows[] = {
    {ECANCELED, kWsaOperationAborted},
    {EINTR, kWsaEIntr},
    {EBADF, kWsaEBadF},
    {EACCES, kWsaEAcces},
    {EPERM, kWsaEAcces},
    {EFAULT, kWsaEFault},
    {EINVAL, kWsaEInval},
    {EMFILE, kWsaEMFile},
    {ENFILE, kWsaEMFile},
    {EAGAIN, kWsaEWouldBlock},
    {EWOULDBLOCK, kWsaEWouldBlock},
    {EINPROGRESS, kWsaEInProgress},
    {EALREADY, kWsaEAlready},
    {ENOTSOCK, kWsaENotSock},
    {EDESTADDRREQ, kWsaEDestAddrReq},
    {EMSGSIZE, kWsaEMsgSize},
    {EPROTOTYPE, kWsaEProtoType},
    {ENOPROTOOPT, kWsaENoProtoOpt},
    {EPROTONOSUPPORT, kWsaEProtoNoSupport},
    {ESOCKTNOSUPPORT, kWsaESocktNoSupport},
    {EOPNOTSUPP, kWsaEOpNotSupp},
    {EPFNOSUPPORT, kWsaEPfNoSupport},
    {EAFNOSUPPORT, kWsaEAfNoSupport},
    {EADDRINUSE, kWsaEAddrInUse},
    {EADDRNOTAVAIL, kWsaEAddrNotAvail},
    {ENETDOWN, kWsaENetDown},
    {ENETUNREACH, kWsaENetUnreach},
    {ENETRESET, kWsaENetReset},
    {ECONNABORTED, kWsaEConnAborted},
    {ECONNRESET, kWsaEConnReset},
    {EPIPE, kWsaEConnReset},
    {ENOBUFS, kWsaENoBufs},
    {ENOMEM, kWsaENoBufs},
    {EISCONN, kWsaEIsConn},
    {ENOTCONN, kWsaENotConn},
    {ESHUTDOWN, kWsaEShutdown},
    {ETOOMANYREFS, kWsaETooManyRefs},
    {ETIMEDOUT, kWsaETimedOut},
    {ECONNREFUSED, kWsaEConnRefused},
    {ELOOP, kWsaELoop},
    {ENAMETOOLONG, kWsaENameTooLong},
    {EHOSTDOWN, kWsaEHostDown},
    {EHOSTUNREACH, kWsaEHostUnreach},
};

struct NameRow {
  int32_t wsa;
  const char* name;
};

// Turns X(kWsaEIntr, 10004) into the row {10004, "kWsaEIntr"}, so a new line in the header's list
// gets its name without an edit here.
#define PLATFORM_WSA_ERROR_NAME(name, number) {number, #name},
constexpr NameRow kNameRows[] = {PLATFORM_WSA_ERROR_MAP(PLATFORM_WSA_ERROR_NAME)};
#undef PLATFORM_WSA_ERROR_NAME

}  // namespace

int32_t WsaFromErrno(int err) {
  if (err == 0) return 0;
  // EAGAIN and EWOULDBLOCK are the same value on Linux, so the second of those rows is never
  // reached there; both give the same number.
  for (const ErrnoRow& row : kErrnoRows) {
    if (row.err == err) return row.wsa;
  }
  return err;
}

int32_t WsaFromResolverError(int eai) {
  switch (eai) {
    case 0:
      return 0;
    case EAI_AGAIN:
      return kWsaTryAgain;
    case EAI_FAIL:
      return kWsaNoRecovery;
    case EAI_MEMORY:
      return kWsaENoBufs;
    case EAI_FAMILY:
      return kWsaEAfNoSupport;
    case EAI_SOCKTYPE:
      return kWsaESocktNoSupport;
    // The real cause is in errno here, so this function has to run before another library call can
    // overwrite it. Resolve calls it directly after getaddrinfo.
    case EAI_SYSTEM:
      return WsaFromErrno(errno);
    case EAI_NONAME:
    default:
      return kWsaHostNotFound;
  }
}

// Compares positive numbers: a result such as -10061 must be negated first, or it falls to the
// default and gives false.
bool IsConnectionFailure(int32_t wsa) {
  switch (wsa) {
    case kWsaEConnRefused:
    case kWsaENetUnreach:
    case kWsaEHostUnreach:
    case kWsaETimedOut:
    case kWsaEConnReset:
    case kWsaEConnAborted:
      return true;
    default:
      return false;
  }
}

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* WsaErrorName(int32_t wsa) {
  for (const NameRow& row : kNameRows) {
    if (row.wsa == wsa) return row.name;
  }
  return "";
}

}  // namespace platform
