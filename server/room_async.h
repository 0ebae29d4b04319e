#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>:
// include this header before any other that brings in Asio's coroutines.
#include <utility>
// (the line above must come first)
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tovra::server {

// A call that suspends its caller instead of blocking a thread.
template <typename T>
using Async = boost::asio::awaitable<T>;

}  // namespace tovra::server
