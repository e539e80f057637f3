#include "protocol/messages/extended/cfl_cu_query_tv_wall_task_list.h"

#include "protocol/cfl_number.h"
#include "protocol/messages/extended/cfl_attribute_list.h"

int CFLCUQueryTVWallTaskListResponse::DecodeBody(const char* text, int32_t length) {
  return CFLAttributeList::Read(text, length, nullptr, "Task", m_tasks, [](XmlStream& stream, CFLTVWallTaskInfo& task) {
    task.id = protocol::ParseUnsigned32(stream.getAttrValue("id"));
    task.name = stream.getAttrValue("name");
    task.des = stream.getAttrValue("des");
  });
}
