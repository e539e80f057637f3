// Socket errors as the code above the platform layer sees them: the Windows
// Sockets numbers (WSAEADDRINUSE is 10048 everywhere), reported negated by
// every socket function of this layer. The system's errno values are turned
// into them here and nowhere else.
#pragma once

#include <cstdint>

namespace platform {

// name, Windows Sockets number. One row per number the layer reports.
#define PLATFORM_WSA_ERROR_MAP(X)      \
  X(kWsaOperationAborted, 995)         \
  X(kWsaEIntr, 10004)                  \
  X(kWsaEBadF, 10009)                  \
  X(kWsaEAcces, 10013)                 \
  X(kWsaEFault, 10014)                 \
  X(kWsaEInval, 10022)                 \
  X(kWsaEMFile, 10024)                 \
  X(kWsaEWouldBlock, 10035)            \
  X(kWsaEInProgress, 10036)            \
  X(kWsaEAlready, 10037)               \
  X(kWsaENotSock, 10038)               \
  X(kWsaEDestAddrReq, 10039)           \
  X(kWsaEMsgSize, 10040)               \
  X(kWsaEProtoType, 10041)             \
  X(kWsaENoProtoOpt, 10042)            \
  X(kWsaEProtoNoSupport, 10043)        \
  X(kWsaESocktNoSupport, 10044)        \
  X(kWsaEOpNotSupp, 10045)             \
  X(kWsaEPfNoSupport, 10046)           \
  X(kWsaEAfNoSupport, 10047)           \
  X(kWsaEAddrInUse, 10048)             \
  X(kWsaEAddrNotAvail, 10049)          \
  X(kWsaENetDown, 10050)               \
  X(kWsaENetUnreach, 10051)            \
  X(kWsaENetReset, 10052)              \
  X(kWsaEConnAborted, 10053)           \
  X(kWsaEConnReset, 10054)             \
  X(kWsaENoBufs, 10055)                \
  X(kWsaEIsConn, 10056)                \
  X(kWsaENotConn, 10057)               \
  X(kWsaEShutdown, 10058)              \
  X(kWsaETooManyRefs, 10059)           \
  X(kWsaETimedOut, 10060)              \
  X(kWsaEConnRefused, 10061)           \
  X(kWsaELoop, 10062)                  \
  X(kWsaENameTooLong, 10063)           \
  X(kWsaEHostDown, 10064)              \
  X(kWsaEHostUnreach, 10065)           \
  X(kWsaNotInitialised, 10093)         \
  X(kWsaHostNotFound, 11001)           \
  X(kWsaTryAgain, 11002)               \
  X(kWsaNoRecovery, 11003)             \
  X(kWsaNoData, 11004)

#define PLATFORM_WSA_ERROR_ENUM(name, number) name = number,
enum WsaError : int32_t { PLATFORM_WSA_ERROR_MAP(PLATFORM_WSA_ERROR_ENUM) };
#undef PLATFORM_WSA_ERROR_ENUM

// The Windows Sockets number (positive) for an errno value; 0 for 0. An
// errno the table does not know is passed through unchanged: it is below
// 10000, so it never reads as one of the numbers above.
int32_t WsaFromErrno(int err);
// The same for a getaddrinfo/getnameinfo result (EAI_*): 11001 and its kin.
int32_t WsaFromResolverError(int eai);
// True for the failures of a connection attempt itself (refused,
// unreachable, timed out, reset), as opposed to a bad call.
bool IsConnectionFailure(int32_t wsa);
// The table name ("kWsaEAddrInUse" for 10048), for log lines; "" for a
// number not in the table.
const char* WsaErrorName(int32_t wsa);

}  // namespace platform
