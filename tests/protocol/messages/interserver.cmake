list(APPEND PROTOCOL_TEST_SOURCES
  messages/interserver_playback_messages_test.cpp
  messages/interserver_record_messages_test.cpp
  messages/interserver_server_messages_test.cpp
  messages/interserver_storage_alarm_messages_test.cpp
  messages/interserver_time_messages_test.cpp
)
