#pragma once

#include <memory>

// The one scene a view bench times, made at its first use, after the application object, and
// dropped by resetScene() before that object goes, since it holds widgets.
template <typename Scene> std::unique_ptr<Scene>& sceneHolder() {
    static std::unique_ptr<Scene> holder;
    return holder;
}

template <typename Scene> Scene& lazyScene() {
    std::unique_ptr<Scene>& holder = sceneHolder<Scene>();
    if (!holder)
        holder = std::make_unique<Scene>();
    return *holder;
}

template <typename Scene> void resetScene() {
    sceneHolder<Scene>().reset();
}
