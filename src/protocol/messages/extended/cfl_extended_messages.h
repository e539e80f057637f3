// Every message class of the extended catalogue. The operation table binds
// its rows to the classes listed here; add each new class header.
#pragma once

#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"
#include "protocol/messages/extended/cfl_cu_stop_car_info.h"
#include "protocol/messages/extended/cfl_delete_vrx_device.h"
#include "protocol/messages/extended/cfl_get_linked_resource.h"
#include "protocol/messages/extended/cfl_notify.h"
#include "protocol/messages/extended/cfl_notify_dev_frame_type.h"
#include "protocol/messages/extended/cfl_report_server_status.h"
