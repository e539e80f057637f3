/*
 * Overwrites secret texts and implements the rights mask holder, whose mask is read from XML here
 * but written by its owner.
 */
#include "devicegroup/dgp_base.h"

#include "devicegroup/dgp_xml_value.h"

namespace DGP {

void WipeSecret(std::string& text) {
  // Writes through volatile must be carried out, even though the bytes are not read again.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = '\0';
  text.clear();
}

std::unique_ptr<DGPBase> DGPRights::Clone() const { return std::make_unique<DGPRights>(*this); }

int32_t DGPRights::CopyFrom(const DGPBase& other) {
  const auto* rights = dynamic_cast<const DGPRights*>(&other);
  if (rights == nullptr) return -1;
  m_mask = rights->m_mask;
  return 0;
}

int32_t DGPRights::FromXml(pugi::xml_node element) {
  const pugi::xml_attribute rights = element.attribute("rights");
  if (!rights) return -1;
  m_mask = ReadRights(rights.value());
  return 0;
}

int32_t DGPRights::ToXml(pugi::xml_node) const { return 0; }

}  // namespace DGP
