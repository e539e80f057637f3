// Recorder configuration on the MDS: "setMdsCfg" (334) asks for it,
// "notifyDevMdsCfg" (335) announces it; the documents are the senders'.
#pragma once

#include "protocol/messages/interserver/cfl_storage_server_shapes.h"

class CFLGetDevMdsCfgRequest final : public CFLXmlResultRequest<334> {};
class CFLGetDevMdsCfgResponse final : public CFLPresetXmlResponse<334> {};

class CFLDevDMSCFGNotifyRequest final : public CFLXmlNoticeRequest<335> {};
class CFLDevDMSCFGNotifyResponse final : public CFLStrictResultResponse<335> {};
