// LinkWiring: joins the USB link (link/) to the acquisition delegate (pipeline/), for the
// application and for `tarvo-cli record`.
//
//   - LinkCommandQueue: the controller's commands go into the link's write queue, which owns
//     each buffer from then on and frees it after sending.
//   - wireLinkToDelegate: the link's connection callbacks reach the delegate's filter and its
//     device-added and device-removed handlers (a device that could not be opened is handled
//     like one that went away), and its data callback reaches the packet handler. Hooks let a
//     caller watch the same events.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/pipeline/CommandQueue.h"
#include "link/AccessoryCommunication.h"

namespace tarvo {

class LinkCommandQueue : public CommandQueue {
 public:
  explicit LinkCommandQueue(AccessoryCommunication& link) : link_(link) {}
  bool enqueue(std::vector<uint8_t> bytes, int tag) override;

 private:
  AccessoryCommunication& link_;
};

// What a caller may add to the wiring; every hook runs on the link thread, after the delegate.
struct LinkWiringHooks {
  std::function<bool()> mayConnect;             // false refuses a device before the delegate's filter
  std::function<void()> added;                  // a device was opened
  std::function<void(int error)> openFailed;    // a device was found but could not be opened
  std::function<void()> removed;                // the open device went away
  std::function<void(const uint8_t* bytes, int count)> data;  // after the packet handler
};

void wireLinkToDelegate(AccessoryCommunication& link, CommandQueue& queue, AccessoryCommunicationDelegate& delegate,
                        LinkWiringHooks hooks = {});

}  // namespace tarvo
