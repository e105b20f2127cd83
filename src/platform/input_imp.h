// An input back end: a source of input events and state beside the window
// (today the XInput gamepads). The engine keeps a list of them and calls each
// once per frame. Threads: main only.
#pragma once
#include "zenta.h"

class InputImp {
 public:
  virtual ~InputImp() = default;
  virtual bool Initialize() = 0;  // creation check
  virtual const char *GetName() const = 0;
  virtual void Start(const zt_program_t *parameters) = 0;  // reaches the root table through `parameters->api`
  virtual void Stop() = 0;
  virtual void SetActive(bool active) = 0;          // the window gained or lost focus
  virtual void Poll() = 0;                          // before the program's Update
  virtual void EndFrame() = 0;                      // after presenting
  virtual const char *Query(const char *name) = 0;  // platform call names addressed to this back end
};
