// How a protocol message class is declared. Copy the pattern, not the code.
//
// A class is its operation code, its own fields with their wire keys, and
// the name of the shared codec it uses; the base classes do the framing,
// the correlation header and the codecs. Pick the shape that fits:
//
// 1. A form request (key=value pairs) or an XML answer (root "body"): list
//    the fields once, in wire order, in kFields. Kind and width come from
//    the member's type; flags mark required XML elements and optional form
//    texts. Fields are public, and each has its initializer (= 0, = {}):
//    the creators do not zero the object.
//
//      // "cuHeartbeat": keep-alive of a client unit.
//      class CFLCUHeartBeatRequest final : public CFLFormRequest<CFLCUHeartBeatRequest, 43> {
//       public:
//        uint32_t m_id = 0;
//        uint32_t m_expires = 0;
//        static constexpr CFLField kFields[] = {
//            CFLFieldOf<&Self::m_id>("id"),
//            CFLFieldOf<&Self::m_expires>("expires"),
//        };
//      };
//
//      class CFLCUHeartBeatResponse final : public CFLXmlResponse<CFLCUHeartBeatResponse, 43> {
//       public:
//        uint32_t m_unit = 0; ...
//        static constexpr CFLField kFields[] = {
//            CFLFieldOf<&Self::m_unit>("unit", kCFLFieldRequired), ...
//        };
//      };
//
//    When the reader looks its elements up in another order than the
//    writer writes them, add kReadFields with the reading order. A table
//    may end with CFLUselessField() for the base's "useless" text. A form
//    whose every pair, the last one too, ends in "&" declares
//    static constexpr bool kEndsWithAmpersand = true. An answer whose body
//    is a form derives from CFLFormResponse. A run of fields that several
//    classes share is declared once in a base and joined with the class's
//    own (CFLJoinFields); a text that readers keep shorter than its array
//    is a CFLCutTextFieldOf.
//
// 2. No own fields, one of the named shared routines: name the routines.
//
//      class CFLCULogoutResponse final
//          : public CFLLenientResultResponse<42> {};            // result-only
//      class CFLCUSnapBakRequest final : public CFLFramingRequest<1001> {};
//      class CFLCUGetDeviceTreeExRequest final
//          : public CFLRoutineRequest<2022, &CFLMessageRequest::EncodePresetBody,
//                                     &CFLMessage::DecodeRawUnchecked> {};
//
// 3. A body of its own (lists, documents, large bodies): start from shape 1
//    or 2 and override Encode or Decode; reuse CFLFieldCodec for the parts
//    that are pairs or elements.
//
// The small shared codecs that the catalogues name after a class (the
// single-key forms such as CFLCUGetUsergroupRequest::Encode/Decode, the
// session-only answer CFLMessageResponse::EncodeSessionOnly and
// DecodeSessionOnly) are one-field tables of shape 1; the field-less ones
// are the routines of CFLMessage, CFLMessageRequest and CFLMessageResponse.
// A field named like a correlation field (m_id, m_session, m_unit) hides it
// in the class; the correlation value is reached through CFLMessage.
//
// A response class that answers two rows names the second row as its last
// template argument (it is built with the first row's code). Every class
// header is listed in its catalogue's aggregate header
// (messages/<catalogue>/cfl_<catalogue>_messages.h): the operation table
// binds a row's creators to the classes it finds there, and checks at
// compile time that each class carries its row's code.
#pragma once

#include <cstdint>
#include <type_traits>

#include "protocol/cfl_field.h"
#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_result.h"

// The base's "useless" text as a field (at most 3 characters).
constexpr CFLField CFLUselessField(uint8_t flags = 0) {
  return CFLFieldOf<&CFLMessage::m_useless>("useless", flags);
}

namespace cfl_shape_detail {
// kReadFields when the class declares one, else kFields.
template <class T, class = void>
struct ReadFields {
  static constexpr CFLFieldList Get() { return T::kFields; }
};
template <class T>
struct ReadFields<T, std::void_t<decltype(T::kReadFields)>> {
  static constexpr CFLFieldList Get() { return T::kReadFields; }
};
// True when the class declares kEndsWithAmpersand = true.
template <class T, class = void>
struct EndsWithAmpersand : std::false_type {};
template <class T>
struct EndsWithAmpersand<T, std::void_t<decltype(T::kEndsWithAmpersand)>>
    : std::bool_constant<T::kEndsWithAmpersand> {};
}  // namespace cfl_shape_detail

// A request whose body is the form of Derived::kFields, both directions.
template <class Derived, uint32_t Operation>
class CFLFormRequest : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  CFLFormRequest() : CFLMessageRequest(Operation) {}
  int Encode() override {
    return CFLFieldCodec::EncodeForm(*this, Derived::kFields, cfl_shape_detail::EndsWithAmpersand<Derived>::value);
  }
  int Decode(const char* text, int32_t length) override {
    return CFLFieldCodec::DecodeForm(*this, text, length, cfl_shape_detail::ReadFields<Derived>::Get());
  }

 protected:
  using Self = Derived;
};

// An answer whose body is the XML document of Derived::kFields. Read by
// CFLFieldCodec::DecodeXml, or by another reader of its signature.
template <class Derived, uint32_t Operation, uint32_t AlsoServes = Operation,
          auto DecodeRoutine = &CFLFieldCodec::DecodeXml>
class CFLXmlResponse : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = AlsoServes;

  CFLXmlResponse() : CFLMessageResponse(Operation) {}
  int Encode() override { return CFLFieldCodec::EncodeXml(*this, Derived::kFields); }
  int Decode(const char* text, int32_t length) override {
    return DecodeRoutine(*this, text, length, cfl_shape_detail::ReadFields<Derived>::Get());
  }

 protected:
  using Self = Derived;
};

// The same, for the answers whose reader waits for a short body: -2 while
// it is shorter than a Content-Length below 8192 (see
// CFLFieldCodec::DecodeXmlWaiting).
template <class Derived, uint32_t Operation>
using CFLWaitingXmlResponse = CFLXmlResponse<Derived, Operation, Operation, &CFLFieldCodec::DecodeXmlWaiting>;

// An answer whose body is the form of Derived::kFields (content type 5, no
// URI), both directions.
template <class Derived, uint32_t Operation>
class CFLFormResponse : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  CFLFormResponse() : CFLMessageResponse(Operation) {}
  int Encode() override { return CFLFieldCodec::EncodeFormBody(*this, Derived::kFields); }
  int Decode(const char* text, int32_t length) override {
    return CFLFieldCodec::DecodeForm(*this, text, length, cfl_shape_detail::ReadFields<Derived>::Get());
  }

 protected:
  using Self = Derived;
};

// A request without own fields, written and read by named shared routines
// (member functions of CFLMessage or CFLMessageRequest).
template <uint32_t Operation, auto EncodeRoutine, auto DecodeRoutine>
class CFLRoutineRequest : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  CFLRoutineRequest() : CFLMessageRequest(Operation) {}
  int Encode() override { return (this->*EncodeRoutine)(); }
  int Decode(const char* text, int32_t length) override { return (this->*DecodeRoutine)(text, length); }
};

// An answer without own fields, written and read by named shared routines
// (member functions of CFLMessage or CFLMessageResponse).
template <uint32_t Operation, auto EncodeRoutine, auto DecodeRoutine, uint32_t AlsoServes = Operation>
class CFLRoutineResponse : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = AlsoServes;

  CFLRoutineResponse() : CFLMessageResponse(Operation) {}
  int Encode() override { return (this->*EncodeRoutine)(); }
  int Decode(const char* text, int32_t length) override { return (this->*DecodeRoutine)(text, length); }
};

// The common routine pairs.
template <uint32_t Operation>
using CFLFramingRequest = CFLRoutineRequest<Operation, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeFramingOnly>;
template <uint32_t Operation>
using CFLFramingResponse =
    CFLRoutineResponse<Operation, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeFramingOnly>;
// Result-only answers: root "body" holding "useless"; the strict reader
// requires the element, the lenient one accepts it missing.
template <uint32_t Operation, uint32_t AlsoServes = Operation>
using CFLStrictResultResponse = CFLRoutineResponse<Operation, &CFLMessageResponse::EncodeResultOnly,
                                                   &CFLMessageResponse::DecodeResultOnly, AlsoServes>;
template <uint32_t Operation, uint32_t AlsoServes = Operation>
using CFLLenientResultResponse = CFLRoutineResponse<Operation, &CFLMessageResponse::EncodeResultOnly,
                                                    &CFLMessageResponse::DecodeResultLenient, AlsoServes>;
// The strict reader that waits (-2) for the rest of a short body.
template <uint32_t Operation, uint32_t AlsoServes = Operation>
using CFLAwaitingResultResponse = CFLRoutineResponse<Operation, &CFLMessageResponse::EncodeResultOnly,
                                                     &CFLMessageResponse::DecodeResultAwaiting, AlsoServes>;

// The message as class T, or null when it is another class. Modules switch
// on the operation code; they cast with this, never with a plain cast,
// since an operation without a class of its own arrives as an unknown
// packet.
template <class T>
T* CFLMessageCast(CFLMessage* message) {
  return dynamic_cast<T*>(message);
}
