// "LockRecord" (153) and "UnlockRecord" (154): one form, so that a locked
// recorded file is unlocked by the same description.
#pragma once

#include "protocol/cfl_message_shape.h"

// One template holds the members and the field table for both operations, and each request class
// adds only its own type and operation number. A change to a member or a wire name here therefore
// changes locking and unlocking together.
template <class Derived, uint32_t Operation>
class CFLLockRecordForm : public CFLFormRequest<Derived, Operation> {
 public:
  uint32_t m_userId = 0;
  char m_cameraid[64] = {};
  // Only 64 bytes, while CFLDeleteRecordRequest allows a file name of 1024 and
  // CFLAddISCSIRecordNotifyRequest one of 256.
  char m_filename[64] = {};
  uint8_t m_source = 0;
  char m_ssId[64] = {};  // a text here
  char m_diskid[32] = {};
  uint32_t m_handle = 0;
  uint32_t m_reserved = 0;

  // The members are named through the template itself, because a plain Self from a base that
  // depends on the template parameters would not be found.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&CFLLockRecordForm::m_userId>("userId"),
      CFLFieldOf<&CFLLockRecordForm::m_cameraid>("cameraid"),
      CFLFieldOf<&CFLLockRecordForm::m_filename>("filename"),
      CFLFieldOf<&CFLLockRecordForm::m_source>("source"),
      CFLFieldOf<&CFLLockRecordForm::m_ssId>("ssId"),
      CFLFieldOf<&CFLLockRecordForm::m_diskid>("diskid"),
      CFLFieldOf<&CFLLockRecordForm::m_handle>("handle"),
      CFLFieldOf<&CFLLockRecordForm::m_reserved>("reserved"),
  };
};

class CFLLockRecordRequest final : public CFLLockRecordForm<CFLLockRecordRequest, 153> {};
class CFLLockRecordResponse final : public CFLStrictResultResponse<153> {};

class CFLUnLockRecordRequest final : public CFLLockRecordForm<CFLUnLockRecordRequest, 154> {};
class CFLUnLockRecordResponse final : public CFLStrictResultResponse<154> {};
