// Every message class of the client catalogue. The operation table binds
// its rows to the classes listed here; add each new class header.
#pragma once

#include "protocol/messages/client/cfl_cu_cancel_grant.h"
#include "protocol/messages/client/cfl_cu_device_status_volume.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_cu_matrix_stop.h"
#include "protocol/messages/client/cfl_cu_point.h"
#include "protocol/messages/client/cfl_cu_query_video_tag_type.h"
#include "protocol/messages/client/cfl_cu_snap_bak.h"
#include "protocol/messages/client/cfl_cu_stop_iscsi_play_back.h"
#include "protocol/messages/client/cfl_cu_stop_play_back.h"
#include "protocol/messages/client/cfl_cu_stop_query_diagnosis_info.h"
#include "protocol/messages/client/cfl_send_resource.h"
