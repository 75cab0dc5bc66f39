package com.drift.engine;

/**
 * The host's way back into the game: queues a message call (object name,
 * operation, one text) that the engine delivers on its main thread at the
 * start of the next frame. Safe from any Java thread; returns at once.
 *
 * The native method is registered by the engine's JniHost when it starts, so
 * there is no library to load from Java.
 */
public final class GameMessages {
    private GameMessages() {}

    public static native void sendMessage(String objectName, String operation, String text);
}
