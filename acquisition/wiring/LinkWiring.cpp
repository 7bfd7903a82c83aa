/*
 * Adapts the link to the delegate: commands are copied into buffers the link takes over, and each
 * link event reaches the delegate before the matching hook.
 */
#include "acquisition/wiring/LinkWiring.h"

#include <cstring>
#include <memory>
#include <utility>

namespace tarvo {

bool LinkCommandQueue::enqueue(std::vector<uint8_t> bytes, int tag) {
  // An empty command is refused here and never reaches the link's queue.
  if (bytes.empty()) return false;
  auto buffer = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return link_.enqueue(std::move(buffer), static_cast<int32_t>(bytes.size()), tag);
}

void wireLinkToDelegate(AccessoryCommunication& link, CommandQueue& queue, AccessoryCommunicationDelegate& delegate,
                        LinkWiringHooks hooks) {
  AccessoryCommunicationDelegate* d = &delegate;
  CommandQueue* q = &queue;
  // One shared copy of the hooks, captured by every callback, stays alive as long as the link
  // keeps any of them.
  auto h = std::make_shared<LinkWiringHooks>(std::move(hooks));
  link.setConnectionCallbacks(
      [d, h](AccessoryCommunication*, BrenicAccessoryDevice* device) {
        // This hook can refuse a device before the delegate's filter is consulted.
        if (h->mayConnect && !h->mayConnect()) return false;
        return d->shouldConnect(device->preapproved != 0, device->matchesAccessory());
      },
      [d, q, h](AccessoryCommunication*, BrenicAccessoryDevice* device) {
        d->deviceAdded(q, device);
        if (h->added) h->added();
      },
      [d, q, h](AccessoryCommunication*, BrenicAccessoryDevice* device, int error) {
        // An open failure passes its error code where a removal passes its reason.
        d->deviceRemoved(q, device, error);
        if (h->openFailed) h->openFailed(error);
      },
      [d, q, h](AccessoryCommunication*, BrenicAccessoryDevice* device, int reason) {
        d->deviceRemoved(q, device, reason);
        if (h->removed) h->removed();
      });
  link.setDataCallbacks(
      [d, q, h](AccessoryCommunication*, BrenicAccessoryDevice* device, const uint8_t* bytes, int count) {
        d->dataReceived(q, device, bytes, count);
        if (h->data) h->data(bytes, count);
      },
      nullptr);
}

}  // namespace tarvo
