// Every message class of the inter-server catalogue. The operation table
// binds its rows to the classes listed here; add each new class header.
#pragma once

#include "protocol/messages/interserver/cfl_add_dvr_volume.h"
#include "protocol/messages/interserver/cfl_delete_dvr.h"
#include "protocol/messages/interserver/cfl_device_status.h"
#include "protocol/messages/interserver/cfl_domain_play.h"
#include "protocol/messages/interserver/cfl_heart_beat.h"
#include "protocol/messages/interserver/cfl_logout_fun_server.h"
#include "protocol/messages/interserver/cfl_snap.h"
#include "protocol/messages/interserver/cfl_start_playback.h"
#include "protocol/messages/interserver/cfl_start_talk.h"
#include "protocol/messages/interserver/cfl_stop_iscsi_playback.h"
#include "protocol/messages/interserver/cfl_stop_playback.h"
#include "protocol/messages/interserver/cfl_stop_talk.h"
#include "protocol/messages/interserver/cfl_sync_time.h"
#include "protocol/messages/interserver/cfl_time_play.h"
#include "protocol/messages/interserver/cfl_time_sync.h"
#include "protocol/messages/interserver/cfl_unknown_packet.h"
