// The root of the component model: persistent objects, components with owners that free
// what they own, and free notification so a holder learns when a referenced component dies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/LifeToken.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  // Copies Source's published state; the base hands the work to Source->AssignTo(this).
  virtual void Assign(TPersistent* Source);
  // Copies this object's state into Dest when Dest's class does not know this one; the
  // base does nothing.
  virtual void AssignTo(TPersistent* Dest) { (void)Dest; }
};

enum class TOperation { opInsert, opRemove };

// ComponentState bits.
constexpr uint32_t csLoading = 0x01;
constexpr uint32_t csReading = 0x02;
constexpr uint32_t csDestroying = 0x08;
constexpr uint32_t csDesigning = 0x10;

class TComponent : public TPersistent {
 public:
  // AOwner takes ownership of the new component when not null.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents[Index]; }

  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& Value) { FName = Value; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t Value) { FTag = Value; }
  bool Destroying() const { return FDestroying; }
  // A copy of the component's life token: take it before an event or a modal loop that may
  // free the component, and check it before touching the component again.
  TLifeToken LifeToken() const { return FLife; }
  uint32_t ComponentState() const { return FComponentState | (FDestroying ? csDestroying : 0u); }
  // A reader marks what it builds as loading, sets the properties, then calls Loaded.
  void BeginLoading() { FComponentState |= csLoading | csReading; }
  virtual void Loaded() { FComponentState &= ~(csLoading | csReading); }
  void SetDesigning(bool Value) { FComponentState = Value ? FComponentState | csDesigning : FComponentState & ~csDesigning; }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // AComponent's Notification(this, opRemove) runs when this component is destroyed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  TComponent* FindComponent(const std::string& AName) const;

 protected:
  // Derived destructors call it first, so their parts see the component as going away.
  void MarkDestroying() {
    FDestroying = true;
    FLife.Clear();
  }
  // Sent to the owner and to every component that asked for free notification.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  intptr_t FTag = 0;
  bool FDestroying = false;
  uint32_t FComponentState = 0;
  TLifeToken FLife;
};
