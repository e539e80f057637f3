/*
 * Translates numeric codes into names, texts and callback categories, using small constant tables
 * expanded from the header's macros. Two template searches, NameOf and CategoryOf, do the work for
 * all of them. An unknown value gives "" or kCategoryNone, so callers get no null pointer.
 */
#include "core/qovra_codes.h"

#include <cstddef>

namespace Qovra {
namespace {

struct NamedValue {
  int32_t value;
  const char* name;
};

template <size_t N>
const char* NameOf(const NamedValue (&table)[N], int32_t value) {
  // A plain scan in which the first match wins, so the tables need no order.
  for (const NamedValue& entry : table)
    if (entry.value == value) return entry.name;
  return "";
}

constexpr NamedValue kModuleTypes[] = {
#define QOVRA_MODULE_TYPE_ROW(value, name) {value, #name},
    QOVRA_MODULE_TYPE_TABLE(QOVRA_MODULE_TYPE_ROW)
#undef QOVRA_MODULE_TYPE_ROW
};

constexpr NamedValue kFuncTypes[] = {
#define QOVRA_FUNC_TYPE_ROW(value, name) {value, #name},
    QOVRA_FUNC_TYPE_TABLE(QOVRA_FUNC_TYPE_ROW)
#undef QOVRA_FUNC_TYPE_ROW
};

constexpr NamedValue kCategories[] = {
#define QOVRA_CALLBACK_CATEGORY_ROW(value, name, type) {value, #name},
    QOVRA_CALLBACK_CATEGORY_TABLE(QOVRA_CALLBACK_CATEGORY_ROW)
#undef QOVRA_CALLBACK_CATEGORY_ROW
};

// This table keeps the text column where the others keep the enumerator's name.
constexpr NamedValue kReplyCodes[] = {
#define QOVRA_REPLY_CODE_ROW(value, name, text) {value, text},
    QOVRA_REPLY_CODE_TABLE(QOVRA_REPLY_CODE_ROW)
#undef QOVRA_REPLY_CODE_ROW
};

struct TypeCategory {
  int32_t type;
  int32_t category;
};

// The category table read the other way round, from interface type to category.
constexpr TypeCategory kTypeCategories[] = {
#define QOVRA_CALLBACK_CATEGORY_TYPE(value, name, type) {type, value},
    QOVRA_CALLBACK_CATEGORY_TABLE(QOVRA_CALLBACK_CATEGORY_TYPE)
#undef QOVRA_CALLBACK_CATEGORY_TYPE
};

// Media type of a stream event -> the category of the interface that owns
// such streams.
constexpr TypeCategory kMediaTypeCategories[] = {
    {1, kCategoryReal},
    {2, kCategoryPlayback},
    {3, kCategoryTalk},
    {4, kCategoryBay},
};

template <size_t N>
int32_t CategoryOf(const TypeCategory (&table)[N], int32_t type) {
  for (const TypeCategory& entry : table)
    if (entry.type == type) return entry.category;
  return kCategoryNone;
}

// The server status families, highest base first.
constexpr int32_t kStatusBases[] = {kReplyPcsStatusBase, kReplyRtspStatusBase,
                                    kReplyDmsStatusBase, kReplyCmsStatusBase};
constexpr int32_t kStatusRange = 1000;

}  // namespace

const char* QOVRAModuleTypeName(int32_t type) { return NameOf(kModuleTypes, type); }
const char* QOVRAFuncTypeName(int32_t type) { return NameOf(kFuncTypes, type); }
const char* MsgCallbackCategoryName(int32_t category) { return NameOf(kCategories, category); }

const char* QOVRAReplyCodeText(int32_t code) {
  const char* text = NameOf(kReplyCodes, code);
  // An exact entry goes first, so a code with its own text is not hidden by its family's general
  // one.
  if (text[0] != '\0') return text;
  // Both bounds are exclusive: base + 1 to base + 999 take the base's text, while base + 1000 does
  // not belong to that family.
  for (int32_t base : kStatusBases)
    if (code > base && code < base + kStatusRange) return NameOf(kReplyCodes, base);
  return "";
}

int32_t CallbackCategoryOfType(int32_t type) { return CategoryOf(kTypeCategories, type); }

// Type 2 gives kCategoryPlayback; 0 or 5 has no row and gives kCategoryNone.
int32_t CallbackCategoryOfMediaType(int32_t mediaType) {
  return CategoryOf(kMediaTypeCategories, mediaType);
}

}  // namespace Qovra
