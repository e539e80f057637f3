// What an RTSP connection tells its owner. Every call runs on the thread
// that polls the connection. A PDU is valid for the call only; a listener
// that keeps it adds a reference. Results are not looked at; the default of
// every operation ignores the event (0).
#pragma once

class CRTSPRequestPdu;
class CRTSPResponsePdu;

class IRTSPListener {
 public:
  virtual ~IRTSPListener() = default;

  virtual int OnConnect(int /*objectId*/, int /*socket*/, const char* /*host*/, int /*port*/) { return 0; }
  virtual int OnDisconnect(int /*objectId*/, int /*socket*/) { return 0; }
  // Requests of the server, by method.
  virtual int OnSetup(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnAnnounce(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnTeardown(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnOptions(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnDescribe(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnPlay(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnPause(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnRecord(int, int, CRTSPRequestPdu*) { return 0; }
  virtual int OnGetParameter(int, int, CRTSPRequestPdu*) { return 0; }
  // SET_PARAMETER.
  virtual int OnServerRequest(int, int, CRTSPRequestPdu*) { return 0; }
  // Every response.
  virtual int OnResponse(int, int, CRTSPResponsePdu*) { return 0; }
};
