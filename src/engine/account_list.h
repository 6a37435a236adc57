// The engine's hold on the current account's contact list. The engine does not know the
// model: it keeps what the factory given at start-up made, lets it go when the account
// changes and at shutdown, and hands it to whoever asks.
#pragma once

#include <functional>

#include "foundation/refcount.h"

namespace vastren {

class IChainHost;
class IClock;

class IAccountList : public BasePtr {
public:
    // Takes the list out of the engine: its handlers leave the chain and the online
    // state ends. Not with the engine lock held: the list's lock comes first.
    virtual void Detach() = 0;
};

// Makes the list of the configured account, its own handler already in the engine's
// chain; the clock is the engine's. An empty result: the engine runs without a list.
using AccountListFactory =
    std::function<t_ptr<IAccountList>(IChainHost& engine, const IClock& clock)>;

}  // namespace vastren
