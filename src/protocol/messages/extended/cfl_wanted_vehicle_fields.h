// The wanted-vehicle record: one run of fields, in this order, that the
// wanted-vehicle alarm and the single survey add and change messages put
// in their forms. "optOrg" is OrgSize bytes wide (128 in the survey add,
// 256 elsewhere). The dates are unsigned 64-bit decimals.
#pragma once

#include <cstddef>

#include "protocol/cfl_message_shape.h"

// Mixes the wanted-vehicle record into a message class: the storage and the table that maps each
// member to its form key sit together, and Base supplies the rest of the message. OrgSize changes
// the width of one member only, so each pair of Base and OrgSize is a type of its own with its own
// table. A derived message has to put the table into its own form, since it is not named kFields.
template <class Base, size_t OrgSize>
class CFLWantedVehicleFields : public Base {
  using Block = CFLWantedVehicleFields;

 public:
  // Every member starts zeroed, so text is empty and numbers are 0 until set.
  char m_optOrg[OrgSize] = {};
  char m_captureOrg[128] = {};
  char m_opteUser[128] = {};
  uint32_t m_optAlart = 0;
  uint32_t m_optLevel = 0;
  uint32_t m_optState = 0;
  uint32_t m_carType = 0;
  // Held apart from m_carType: nothing here derives one from the other, so a sender sets both.
  char m_carTypeName[128] = {};
  char m_carNum[128] = {};
  uint32_t m_carNumColor = 0;
  char m_carLicenName[128] = {};
  uint32_t m_carNumType = 0;
  char m_carnoTypeName[128] = {};
  uint32_t m_carColor = 0;
  char m_carPower[128] = {};
  uint32_t m_carLen = 0;
  char m_frameNo[128] = {};
  uint32_t m_bckColor = 0;
  uint32_t m_optType = 0;
  // Both dates can hold values above 4294967295, which the 32-bit members around them cannot.
  uint64_t m_beginDate = 0;
  uint64_t m_endDate = 0;
  char m_identify[128] = {};
  char m_ownName[128] = {};
  char m_ownAddr[128] = {};
  char m_ownPhone[128] = {};
  char m_optNote[128] = {};
  char m_orderlyPhone[32] = {};
  char m_linkMan[16] = {};
  char m_linkmanPhone[32] = {};
  char m_oriUrl[1024] = {};

  // The table lists the members in the order they are declared. The quoted keys are what the other
  // side sees, so a key keeps its exact spelling and case, as in "optAlart" or "carnoTypeName",
  // even if a member is renamed. A new member is not part of the form until it has an entry here,
  // and its place in the table is its place in the run.
  static constexpr CFLField kWantedVehicleFields[] = {
      CFLFieldOf<&Block::m_optOrg>("optOrg"),
      CFLFieldOf<&Block::m_captureOrg>("captureOrg"),
      CFLFieldOf<&Block::m_opteUser>("opteUser"),
      CFLFieldOf<&Block::m_optAlart>("optAlart"),
      CFLFieldOf<&Block::m_optLevel>("optLevel"),
      CFLFieldOf<&Block::m_optState>("optState"),
      CFLFieldOf<&Block::m_carType>("carType"),
      CFLFieldOf<&Block::m_carTypeName>("carTypeName"),
      CFLFieldOf<&Block::m_carNum>("carNum"),
      CFLFieldOf<&Block::m_carNumColor>("carNumColor"),
      CFLFieldOf<&Block::m_carLicenName>("carLicenName"),
      CFLFieldOf<&Block::m_carNumType>("carNumType"),
      CFLFieldOf<&Block::m_carnoTypeName>("carnoTypeName"),
      CFLFieldOf<&Block::m_carColor>("carColor"),
      CFLFieldOf<&Block::m_carPower>("carPower"),
      CFLFieldOf<&Block::m_carLen>("carLen"),
      CFLFieldOf<&Block::m_frameNo>("frameNo"),
      CFLFieldOf<&Block::m_bckColor>("bckColor"),
      CFLFieldOf<&Block::m_optType>("optType"),
      CFLFieldOf<&Block::m_beginDate>("beginDate"),
      CFLFieldOf<&Block::m_endDate>("endDate"),
      CFLFieldOf<&Block::m_identify>("identify"),
      CFLFieldOf<&Block::m_ownName>("ownName"),
      CFLFieldOf<&Block::m_ownAddr>("ownAddr"),
      CFLFieldOf<&Block::m_ownPhone>("ownPhone"),
      CFLFieldOf<&Block::m_optNote>("optNote"),
      CFLFieldOf<&Block::m_orderlyPhone>("orderlyPhone"),
      CFLFieldOf<&Block::m_linkMan>("linkMan"),
      CFLFieldOf<&Block::m_linkmanPhone>("linkmanPhone"),
      CFLFieldOf<&Block::m_oriUrl>("oriUrl"),
  };
};
