// What the root interface asks of the workshop and of the notebook. The
// workshop's inventory pages, storage and object in hand, and the five
// books, are single objects of their own screens that live for the whole
// run; the root interface reaches them through these links also while the
// workshop is closed. The screens install their links once; until then
// the base links answer as an empty inventory and closed books do.
#pragma once

#include <cstdint>
#include <string>

class CItem;

class CWorkshopLink {
 public:
  virtual ~CWorkshopLink() = default;

  // Empties the inventory state (the root interface's creation).
  virtual void ResetInventory() {}
  // Lets go of the object in hand (the root interface's destruction).
  virtual void ReleaseObjectInHand() {}
  // Adds an object to the inventory (cell -1: the first free one); the
  // object's item, or null when it was refused.
  virtual CItem* AddObject(const std::string& /*name*/, int32_t /*cell*/) { return nullptr; }
  // Removes one object of that name, or all of them.
  virtual bool RemoveObject(const std::string& /*name*/, bool /*one*/, bool /*keepInHand*/) { return false; }
  virtual bool SetObjInvInHand(const std::string& /*name*/) { return false; }
  virtual bool SetObjInHand(const std::string& /*name*/) { return false; }
  virtual bool ChangeObject(const std::string& /*from*/, const std::string& /*to*/) { return false; }
  virtual int32_t CountObject(const std::string& /*name*/) { return 0; }
  virtual bool IsObjectPresent(const std::string& /*name*/, bool /*withHand*/) { return false; }
  // The object carried by the pointer in the workshop.
  virtual bool HasDraggedItem() { return false; }
  virtual std::string GetDraggedItemName() { return std::string(); }
  // The carried object goes back where it came from.
  virtual void PutBackDraggedItem() {}
  // The carried object is consumed.
  virtual void DropDraggedItem() {}
};

class CNotebookLink {
 public:
  virtual ~CNotebookLink() = default;

  // Journal page 5's variable "nThemeEtat".
  virtual int32_t GetThemeState() { return 0; }
  // Closes the journal, recipes, monk's notes, map and history books.
  virtual void CloseBooks() {}
  // The journal's current spread (taken only while the book is closed).
  virtual void SetJournalSpread(int32_t /*spread*/) {}
};

// Installs a link (null puts the base one back); the caller keeps it alive.
void SetWorkshopLink(CWorkshopLink* link);
CWorkshopLink& GetWorkshopLink();
void SetNotebookLink(CNotebookLink* link);
CNotebookLink& GetNotebookLink();
