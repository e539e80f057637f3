// Store plans on network storage: "getIscsiStorePlan" (350) asks for them,
// "iscsiStorePlanNotify" (351) announces them; the documents are the
// senders'.
#pragma once

#include "protocol/messages/interserver/cfl_storage_server_shapes.h"

class CFLGetIscsiStorePlanRequest final : public CFLXmlResultRequest<350> {};
class CFLGetIscsiStorePlanResponse final : public CFLPresetXmlResponse<350> {};

class CFLIscsiStorePlanNotifyRequest final : public CFLXmlNoticeRequest<351> {};
class CFLIscsiStorePlanNotifyResponse final : public CFLStrictResultResponse<351> {};
