list(APPEND PROTOCOL_TEST_SOURCES
  messages/tree_messages_test.cpp
)
list(APPEND PROTOCOL_TEST_SOURCES
  messages/scheme_rights_messages_test.cpp
  messages/tv_wall_messages_test.cpp
  messages/record_tag_notice_messages_test.cpp
  messages/change_notification_messages_test.cpp
  messages/option_server_messages_test.cpp
  messages/traffic_messages_test.cpp
  messages/fingerprint_interrogation_web_messages_test.cpp
)
