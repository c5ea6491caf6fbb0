// Ownership: an owner frees its components last-inserted first, after telling everyone
// who asked that each one is going away.
#include "platform/vcl/Classes.h"

#include <algorithm>

// Keeps two kinds of link between components: owner to owned, and mutual free notification. Both
// are stored on both sides, so each change here updates both ends. Destruction marks the
// component, notifies its free-notification partners, deletes what it owns, and finally leaves its
// own owner.
void TPersistent::Assign(TPersistent* Source) {
  if (Source && Source != this) Source->AssignTo(this);
}

// Runs before any derived constructor body, so an owner's Notification gets a component that is
// still only a TComponent with an empty name.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  MarkDestroying();
  // Each notified component unhooks itself from us through RemoveFreeNotification.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = c->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // Detaching first clears c's FOwner, so c's destructor doesn't call back into this list.
    RemoveComponent(c);
    delete c;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Inserting again under the same owner moves the component to the end, with opRemove sent before
  // opInsert.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  AComponent->FOwner = nullptr;
  Notification(AComponent, TOperation::opRemove);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  // The link goes both ways, so whichever dies first can erase itself from the survivor's list and
  // leave no dangling pointer.
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                      FFreeNotifies.end());
  auto& other = AComponent->FFreeNotifies;
  other.erase(std::remove(other.begin(), other.end(), this), other.end());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  for (TComponent* c : FComponents)
    if (c->FName == AName) return c;
  return nullptr;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // RemoveComponent sends opRemove too, so leaving an owner alive also drops any free notification
  // between the two.
  if (Operation == TOperation::opRemove && AComponent)
    RemoveFreeNotification(AComponent);
}
