// What the coin shop overlay tells the screen beneath it when it closes. A screen that opens the
// shop derives from this too; the shop finds it through its parent scene.
#pragma once

class ShopParent {
 public:
  virtual ~ShopParent() = default;
  // The shop has closed over this screen.
  virtual void restoreDisplay() {}
  virtual void setBombCounter(int count) { (void)count; }
  virtual void setCoinCounter(int count) { (void)count; }
  virtual void reloadColors() {}
  virtual void reloadQuestions() {}
};
