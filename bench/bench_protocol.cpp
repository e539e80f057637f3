// The protocol's receive and send paths beside minimal baselines over the
// same bytes:
// - BM_StreamParser_Frame: a 1 MiB stream of mixed requests and answers fed
//   in 1400-byte chunks and cut into message objects (heads and correlation
//   headers decoded, bodies copied but not parsed), beside
//   BM_Baseline_MemmemFramer (memmem for the blank line, Content-Length by
//   strtol, the body skipped).
// - BM_StreamParser_Decode: the same stream decoded into message objects with
//   their bodies parsed, beside BM_Baseline_BodyParse (TinyXML parsing the
//   answers' XML bodies alone).
// - BM_StreamParser_Trickle: one message fed a byte at a time, as a slow or
//   hostile peer sends it: a 32 KiB head (argument 0), or a body just below
//   the large-body threshold (argument 1). Its time should grow with the
//   message's size, not with its square.
// - BM_Encode_LoginRequest, and BM_LoginRequest_Lifetime (built, encoded and
//   destroyed, the destructor wiping the password).
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/cfl_stream_parser.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

namespace {

constexpr size_t kStreamBytes = 1 << 20;
constexpr size_t kChunk = 1400;

std::string Encoded(CFLMessage& message) {
  message.m_sequence += 1;
  message.Encode();
  return std::string(message.Http().m_output, message.Http().m_outputLength);
}

struct Corpus {
  std::string stream;
  std::vector<std::string> xmlBodies;
  size_t messages = 0;
};

// Requests and answers of the kinds a client session receives, repeated
// up to 1 MiB.
const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    // What a client receives: answers, and the requests servers push.
    CFLHeartBeatRequest serverHeartbeat;
    serverHeartbeat.m_expires = 60;
    serverHeartbeat.m_capability = 1;
    serverHeartbeat.m_session = 7;
    serverHeartbeat.m_count = 3;
    CFLCULogoutRequest logout;
    logout.m_id = 1234;
    CFLCUHeartBeatRequest heartbeat;
    std::snprintf(heartbeat.m_host, sizeof(heartbeat.m_host), "10.0.0.1");
    heartbeat.m_port = 9000;
    heartbeat.m_id = 1234;
    heartbeat.m_expires = 125;
    CFLCULoginResponse loginAnswer;
    std::snprintf(loginAnswer.m_sessionkey, sizeof(loginAnswer.m_sessionkey), "k3y");
    loginAnswer.m_id = 1234;
    loginAnswer.m_expires = 60;
    std::snprintf(loginAnswer.m_addr, sizeof(loginAnswer.m_addr), "10.0.0.1");
    std::snprintf(loginAnswer.m_alias, sizeof(loginAnswer.m_alias), "central");
    std::snprintf(loginAnswer.m_version, sizeof(loginAnswer.m_version), "3.2.1");
    CFLCUHeartBeatResponse heartbeatAnswer;
    heartbeatAnswer.m_unit = 1;
    heartbeatAnswer.m_time = 1700000000;
    heartbeatAnswer.m_expires = 60;
    CFLCUPointResponse pointAnswer;
    std::snprintf(pointAnswer.m_clientname, sizeof(pointAnswer.m_clientname), "console-7");
    pointAnswer.m_level = 3;
    CFLCULogoutResponse resultAnswer;
    CFLMessage* mix[] = {&serverHeartbeat, &loginAnswer, &heartbeat, &heartbeatAnswer, &logout, &pointAnswer, &resultAnswer};
    while (c.stream.size() < kStreamBytes) {
      for (CFLMessage* message : mix) {
        message->m_session = 77;
        message->m_id = 1234;
        c.stream += Encoded(*message);
        ++c.messages;
        if (message->GetMsgType() == CFLMessage::kMsgTypeResponse) {
          c.xmlBodies.emplace_back(message->Http().BodyView());
        }
      }
    }
    return c;
  }();
  return corpus;
}

class CountingListener : public ICmdListener {
 public:
  void OnPdu(int32_t, int32_t, CFLMessage* message) override {
    ++delivered;
    sequences += message->m_sequence;
  }
  void OnLargePdu(int32_t, int32_t, CFLMessage*, const char*, int32_t) override { ++delivered; }
  void onError(int32_t, int32_t, int32_t code) override {
    if (code != ICmdListener::kErrorNoMessage && code != ICmdListener::kErrorMoreAfterMessage) ++errors;
  }
  size_t delivered = 0;
  uint64_t sequences = 0;
  size_t errors = 0;
};

void FeedParser(benchmark::State& state, bool framingOnly) {
  const Corpus& corpus = TheCorpus();
  CountingListener listener;
  auto parser = std::make_unique<CFLStreamParser>(0, 0, &listener);
  parser->SetFramingOnly(framingOnly);
  for (auto _ : state) {
    for (size_t at = 0; at < corpus.stream.size(); at += kChunk) {
      const size_t n = std::min(kChunk, corpus.stream.size() - at);
      parser->InputData(corpus.stream.data() + at, static_cast<int32_t>(n));
    }
    benchmark::DoNotOptimize(listener.sequences);
  }
  if (listener.delivered != corpus.messages * state.iterations() || listener.errors != 0) {
    state.SkipWithError("the parser lost messages");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.stream.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.messages));
}

void BM_StreamParser_Frame(benchmark::State& state) { FeedParser(state, true); }
void BM_StreamParser_Decode(benchmark::State& state) { FeedParser(state, false); }

// What a trickling peer sends: a heartbeat answer whose head is padded with
// header lines to 32 KiB, or a logout request whose body is 8191 bytes (the
// largest body the stream buffer gathers).
std::string TrickledMessage(bool longHead) {
  std::string head = longHead ? "HTTP/1.1 200 OK\r\n" : "POST /cuLogout HTTP/1.1\r\n";
  for (int line = 0; longHead && head.size() < 32 * 1024; ++line) {
    head += "X-Pad-" + std::to_string(line) + ": " + std::string(64, 'p') + "\r\n";
  }
  const std::string body = longHead ? "<body><unit>1</unit><time>2</time><expires>60</expires></body>"
                                    : "id=9&note=" + std::string(8191 - 10, 'b');
  const char* operation = longHead ? "cuHeartbeat" : "cuLogout";
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" + operation +
         "&session=0&sequence=1&unit=DMS&id=0\r\n\r\n" + body;
}

void BM_StreamParser_Trickle(benchmark::State& state) {
  const std::string message = TrickledMessage(state.range(0) == 0);
  CountingListener listener;
  CFLStreamParser parser(0, 0, &listener);
  for (auto _ : state) {
    for (char byte : message) parser.InputData(&byte, 1);
    benchmark::DoNotOptimize(listener.sequences);
  }
  if (listener.delivered != static_cast<size_t>(state.iterations()) || listener.errors != 0) {
    state.SkipWithError("the parser lost the message");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The least a framer must do: find the head's end, read Content-Length,
// step over the body, keep what is incomplete for the next chunk.
void BM_Baseline_MemmemFramer(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::vector<char> buffer(1 << 17);
  size_t messages = 0;
  for (auto _ : state) {
    size_t held = 0;
    for (size_t at = 0; at < corpus.stream.size(); at += kChunk) {
      const size_t n = std::min(kChunk, corpus.stream.size() - at);
      std::memcpy(buffer.data() + held, corpus.stream.data() + at, n);
      held += n;
      size_t pos = 0;
      for (;;) {
        const char* start = buffer.data() + pos;
        const void* blank = memmem(start, held - pos, "\r\n\r\n", 4);
        if (blank == nullptr) break;
        const size_t head = static_cast<size_t>(static_cast<const char*>(blank) - start) + 4;
        const void* field = memmem(start, head, "Content-Length:", 15);
        const long length = field != nullptr ? std::strtol(static_cast<const char*>(field) + 15, nullptr, 10) : 0;
        if (head + static_cast<size_t>(length) > held - pos) break;
        pos += head + static_cast<size_t>(length);
        ++messages;
      }
      std::memmove(buffer.data(), buffer.data() + pos, held - pos);
      held -= pos;
    }
    benchmark::DoNotOptimize(messages);
  }
  if (messages != corpus.messages * state.iterations()) state.SkipWithError("the framer lost messages");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.stream.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.messages));
}

void BM_Baseline_BodyParse(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  for (auto _ : state) {
    for (const std::string& body : corpus.xmlBodies) {
      TiXmlDocument doc;
      doc.Parse(body.c_str());
      benchmark::DoNotOptimize(doc.FirstChildElement("body"));
    }
  }
  // Measured per stream, as the parser is, so the two rates compare.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.stream.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.messages));
}

void BM_Encode_LoginRequest(benchmark::State& state) {
  CFLCULoginRequest login;
  std::snprintf(login.m_host, sizeof(login.m_host), "10.0.0.1");
  login.m_port = 9000;
  login.m_unit = kCFLUnitClient;
  std::snprintf(login.m_username, sizeof(login.m_username), "operator");
  std::snprintf(login.m_password, sizeof(login.m_password), "secret");
  for (auto _ : state) {
    ++login.m_sequence;
    benchmark::DoNotOptimize(login.Encode());
    benchmark::DoNotOptimize(login.Http().m_output);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A login request as a session makes one: built, encoded, destroyed (its
// destructor wipes the password and the texts that carried it).
void BM_LoginRequest_Lifetime(benchmark::State& state) {
  for (auto _ : state) {
    auto login = std::make_unique<CFLCULoginRequest>();
    std::snprintf(login->m_host, sizeof(login->m_host), "10.0.0.1");
    login->m_port = 9000;
    login->m_unit = kCFLUnitClient;
    std::snprintf(login->m_username, sizeof(login->m_username), "operator");
    std::snprintf(login->m_password, sizeof(login->m_password), "secret");
    benchmark::DoNotOptimize(login->Encode());
    benchmark::DoNotOptimize(login->Http().m_output);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_StreamParser_Frame);
BENCHMARK(BM_Baseline_MemmemFramer);
BENCHMARK(BM_StreamParser_Decode);
BENCHMARK(BM_Baseline_BodyParse);
BENCHMARK(BM_StreamParser_Trickle)->Arg(0)->Arg(1);
BENCHMARK(BM_Encode_LoginRequest);
BENCHMARK(BM_LoginRequest_Lifetime);

BENCHMARK_MAIN();
