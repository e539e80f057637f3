/*
 * Checks the operation table and what is reached through it: unique codes and names, lookups in
 * both directions, and the creators that build a request or an answer for a row. Row zero stands
 * for an unknown operation, so lookups report it as not found while the name function falls back
 * to it. Creators return raw objects that the tests put into a DRef at once. The broadest test
 * sends each row's messages through Encode and Decode. Two pairs of rows, 78 with 79 and 89 with
 * 95, share an answer class, which is why the expected answer code can differ from the row's.
 */
#include "protocol/cfl_operation_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_message_factory.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(CFLOperationTable, Invariants) {
  // Inserting into a set reports a duplicate through .second, so the message names the later of
  // two clashing rows.
  std::set<uint32_t> codes;
  std::set<std::string> names;
  for (size_t row = 0; row < kCFLOperationRowCount; ++row) {
    const CFLOperationEntry& entry = CFLOperationTable[row];
    const std::string name = entry.name;
    EXPECT_TRUE(codes.insert(entry.code).second) << "code " << entry.code;
    // Names must differ even without regard to case. That is stricter than the lookup, which tells
    // cases apart.
    EXPECT_TRUE(names.insert(Lower(name)).second) << name;
    EXPECT_GE(name.size(), 5u) << name;
    // Row zero's name, invalidOperation, has exactly 16 letters; the other rows may use up to 24.
    // A longer name would also outgrow assumptions about buffers sized for this limit.
    EXPECT_LE(name.size(), row == 0 ? 16u : 24u) << name;
    for (char c : name) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << name;
    // The upper bound keeps 3000 free, which the tests use as a code without a row.
    EXPECT_LE(entry.code, 2028u);
  }
  EXPECT_EQ(codes.size(), kCFLOperationRowCount);
  EXPECT_EQ(CFLOperationTable[0].code, 0u);
  EXPECT_STREQ(CFLOperationTable[0].name, "invalidOperation");
  // Rows are in neither code nor name order; the lookups must not assume one.
  EXPECT_EQ(CFLOperationTable[79].code, 111u);
  EXPECT_EQ(CFLOperationTable[80].code, 109u);
  EXPECT_EQ(CFLOperationTable[81].code, 108u);
  EXPECT_EQ(CFLOperationTable[220].code, 2001u);
  EXPECT_EQ(CFLOperationTable[221].code, 352u);
  EXPECT_STREQ(CFLOperationTable[280].name, "GetRedirectServerList");
}

TEST(CFLOperationTable, LookupsFindEveryRowButRowZero) {
  for (size_t row = 1; row < kCFLOperationRowCount; ++row) {
    const CFLOperationEntry& entry = CFLOperationTable[row];
    // Compares addresses: a lookup returns the table's own entry and not a copy. This also fails
    // if two rows answered to one code.
    EXPECT_EQ(CFLFindOperationByCode(entry.code), &entry) << entry.name;
    EXPECT_EQ(CFLFindOperationByName(entry.name), &entry) << entry.name;
    EXPECT_STREQ(CFLOperationName(entry.code), entry.name);
  }
  // A null result means that no operation was found, and row zero is treated the same way. Callers
  // that need its creators take CFLOperationTable[0] directly.
  EXPECT_EQ(CFLFindOperationByCode(0), nullptr);
  EXPECT_EQ(CFLFindOperationByName("invalidOperation"), nullptr);
  EXPECT_EQ(CFLFindOperationByCode(3000), nullptr);
  EXPECT_STREQ(CFLOperationName(3000), "invalidOperation");
  EXPECT_EQ(CFLFindOperationByName("cuLogin")->code, 41u);
  EXPECT_EQ(CFLFindOperationByName("cuSaveDeviceAreaRelation")->code, 1014u);
  // Covers both ends of the length range: "zzz", "A" and the empty string are shorter than the
  // five letters a name has at least, and the trailing X makes 25 letters, one above the maximum.
  for (const char* miss : {"culogin", "CULOGIN", "cuLogin ", "cuSaveDeviceAreaRelationX", "", "zzz", "A"}) {
    EXPECT_EQ(CFLFindOperationByName(miss), nullptr) << miss;
  }
}

TEST(CFLOperationTable, EveryCreatorBuildsAnEmptyMessageOfItsRow) {
  size_t requests = 0;
  size_t responses = 0;
  for (size_t row = 0; row < kCFLOperationRowCount; ++row) {
    const CFLOperationEntry& entry = CFLOperationTable[row];
    if (entry.createRequest != nullptr) {
      ++requests;
      // The DRef takes the first reference on the raw object and destroys it at the end of the
      // block, also when an assertion leaves the test early.
      orb::DRef<CFLMessageRequest> request(entry.createRequest());
      ASSERT_TRUE(request) << entry.name;
      EXPECT_EQ(request->GetMsgType(), CFLMessage::kMsgTypeRequest) << entry.name;
      EXPECT_EQ(request->Http().m_method, kHTTPMethodPost) << entry.name;
      EXPECT_EQ(request->m_operation, entry.code) << entry.name;
      // Reads through the base, because a request class may have its own field called m_id.
      const CFLMessage& base = *request;
      EXPECT_EQ(base.m_session, 0u) << entry.name;
      EXPECT_EQ(base.m_sequence, 0u) << entry.name;
      EXPECT_EQ(base.m_id, 0u) << entry.name;
      // A new request has no destination yet; the round-trip test below fills in host and port
      // before it encodes.
      EXPECT_STREQ(request->m_host, "") << entry.name;
      EXPECT_EQ(request->m_port, 0u) << entry.name;
    }
    if (entry.createResponse != nullptr) {
      ++responses;
      orb::DRef<CFLMessageResponse> response(entry.createResponse());
      ASSERT_TRUE(response) << entry.name;
      EXPECT_EQ(response->GetMsgType(), CFLMessage::kMsgTypeResponse) << entry.name;
      // Rows 79 and 95 use the answer classes of 78 and 89, and the creator sets the code of the
      // class. Only CFLMessage::CreateResponse puts the request's own code there.
      const uint32_t expected = entry.code == 79 ? 78 : entry.code == 95 ? 89 : entry.code;
      EXPECT_EQ(response->m_operation, expected) << entry.name;
      EXPECT_EQ(response->Http().m_status, 200) << entry.name;
      EXPECT_STREQ(response->Http().m_reason, "OK") << entry.name;
    }
  }
  // Every row names both classes, so every row has both creators.
  EXPECT_EQ(requests, kCFLOperationRowCount);
  EXPECT_EQ(responses, kCFLOperationRowCount);
}

// Every row's messages, as its creators build them: they carry the row's
// code and name, encode within the output area and decode back from their
// own bytes. Rows whose classes are not part of the library yet are named
// and the test is skipped until there are none.
TEST(CFLOperationTable, EveryRowWritesAndReadsItsOwnMessages) {
  std::string missing;
  for (size_t row = 0; row < kCFLOperationRowCount; ++row) {
    const CFLOperationEntry& entry = CFLOperationTable[row];
    // Adds the row name to each failure reported during this iteration, including those from
    // inside the lambda.
    SCOPED_TRACE(entry.name);
    // The second row of a shared answer class builds the first row's code.
    const uint32_t answerCode = entry.code == 79 ? 78 : entry.code == 95 ? 89 : entry.code;
    // Takes ownership of the built message. The request flag has to match its real type, since it
    // decides the static_casts below. A failed ASSERT returns from the lambda only, so the loop
    // still goes on with the row's answer and the next rows.
    const auto check = [&](CFLMessage* built, uint32_t code, bool request) {
      orb::DRef<CFLMessage> message(built);
      ASSERT_TRUE(message);
      EXPECT_EQ(message->m_operation, code);
      EXPECT_STREQ(message->OperationName(), CFLOperationName(code));
      if (request) {
        auto* typed = static_cast<CFLMessageRequest*>(message.Get());
        std::snprintf(typed->m_host, sizeof(typed->m_host), "%s", "10.0.0.1");
        typed->m_port = 9000;
      }
      ASSERT_EQ(message->Encode(), 0);
      const int32_t length = message->Http().m_outputLength;
      ASSERT_GT(length, 0);
      ASSERT_LE(static_cast<size_t>(length), sizeof(message->Http().m_output));
      // One byte more than the text: some readers terminate their input.
      std::string text(message->Http().m_output, static_cast<size_t>(length));
      // The terminator is not part of the length passed to Decode, so the result must equal the
      // length without it.
      text.push_back('\0');
      // Decodes into a second object from the same creator, so nothing left in the encoded message
      // can make the result look right.
      orb::DRef<CFLMessage> back(request ? static_cast<CFLMessage*>(entry.createRequest())
                                      : static_cast<CFLMessage*>(entry.createResponse()));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->Decode(text.data(), length), length);
      EXPECT_EQ(back->m_operation, code);
    };
    if (entry.createRequest != nullptr) {
      check(entry.createRequest(), entry.code, true);
    } else {
      missing += std::string(" ") + entry.name;
    }
    if (entry.createResponse != nullptr) {
      check(entry.createResponse(), answerCode, false);
    } else {
      missing += std::string(" ") + entry.name + "(answer)";
    }
  }
  // Comes after the loop, so rows that have their classes are tested before the skip lists the
  // others.
  if (!missing.empty()) GTEST_SKIP() << "rows without classes yet:" << missing;
}

TEST(CFLOperationTable, SharedAnswerClasses) {
  orb::DRef<CFLMessageResponse> a(CFLMessageFactory::CreateResponse(78));
  orb::DRef<CFLMessageResponse> b(CFLMessageFactory::CreateResponse(79));
  EXPECT_NE(dynamic_cast<CFLCUPointResponse*>(a.Get()), nullptr);
  EXPECT_NE(dynamic_cast<CFLCUPointResponse*>(b.Get()), nullptr);
  orb::DRef<CFLMessageResponse> close(CFLMessageFactory::CreateResponse(95));
  EXPECT_NE(dynamic_cast<CFLCUMatrixStopResponse*>(close.Get()), nullptr);
  // The factory returns null for an unknown code. The fallback answer for that case is added by
  // CFLMessage::CreateResponse.
  EXPECT_EQ(CFLMessageFactory::CreateResponse(3000), nullptr);
  // A row whose classes are not part of the library yet builds nothing.
  for (size_t row = 1; row < kCFLOperationRowCount; ++row) {
    const CFLOperationEntry& entry = CFLOperationTable[row];
    // The second condition makes sure that looking up the code leads to this very row, so the null
    // result can be put down to its missing creator.
    if (entry.createRequest == nullptr && CFLFindOperationByCode(entry.code) == &entry) {
      EXPECT_EQ(CFLMessageFactory::CreateRequest(entry.code), nullptr) << entry.name;
    }
  }
}

}  // namespace
