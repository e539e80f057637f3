// The common base of the device-group model's classes, and the rights mask
// that devices and channels embed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include "base/d_ref_obj.h"

namespace DGP {

// Document operations of every model class. Results are 0, or negative on
// failure; nothing throws.
class DGPBase {
 public:
  virtual ~DGPBase() = default;

  // A new copy; null for every class but the rights holder.
  virtual std::unique_ptr<DGPBase> Clone() const = 0;
  // Copies the fields the class documents from an object of the same class;
  // -1 for an object of another class.
  virtual int32_t CopyFrom(const DGPBase& other) = 0;
  // Reads the object's attributes and children from its element.
  virtual int32_t FromXml(pugi::xml_node element) = 0;
  // Writes the object into the document: into element itself for units and
  // channels, as a new child of element for departments and devices.
  virtual int32_t ToXml(pugi::xml_node element) const = 0;

 protected:
  DGPBase() = default;
  DGPBase(const DGPBase&) = default;
  DGPBase& operator=(const DGPBase&) = default;
};

// The platform's unsigned 64-bit rights mask; the model only stores, copies
// and writes it (its owners write the "rights" attribute themselves).
class DGPRights : public DGPBase {
 public:
  DGPRights() = default;
  explicit DGPRights(uint64_t mask) : m_mask(mask) {}
  DGPRights(const DGPRights&) = default;
  DGPRights& operator=(const DGPRights&) = default;

  // A holder with the same mask.
  std::unique_ptr<DGPBase> Clone() const override;
  // Copies the mask of another rights holder.
  int32_t CopyFrom(const DGPBase& other) override;
  // -1, mask unchanged, when the element has no "rights" attribute.
  int32_t FromXml(pugi::xml_node element) override;
  // Writes nothing: the owner places the mask among its own attributes.
  int32_t ToXml(pugi::xml_node element) const override;

  uint64_t GetMask() const { return m_mask; }
  void SetMask(uint64_t mask) { m_mask = mask; }

 private:
  uint64_t m_mask = 0;
};

// A new counted object, held at once by the returned reference.
template <class T, class... Args>
orb::DRef<T> MakeRef(Args&&... args) {
  return orb::DRef<T>(new T(std::forward<Args>(args)...));
}

// Overwrites a secret text (a password) before its memory is given back.
void WipeSecret(std::string& text);

}  // namespace DGP
