package com.android.boot.faker;

import com.drift.engine.GameMessages;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Semaphore;

/**
 * Test stand-in for the Android host object: keeps every text, and answers
 * each "Reward..." text from a thread of its own, the way a video SDK calls
 * back. Answers wait at a gate that the text "test:release" opens once per
 * answer, so a test can see that nothing arrives before it lets it.
 */
public class AndroidHelper {
    public static volatile String receiver = "AndroidMsgReceiver";
    private static final List<String> received = new ArrayList<>();
    private static final Semaphore gate = new Semaphore(0);

    public AndroidHelper() {}

    public void invoke(String text) {
        synchronized (received) {
            received.add(text);
        }
        if (text.equals("test:release")) {
            gate.release();
            return;
        }
        if (text.equals("test:throw")) {
            throw new IllegalStateException("host refused the text");
        }
        if (!text.startsWith("Reward")) return;
        Thread answer = new Thread(() -> {
            gate.acquireUninterruptibly();
            GameMessages.sendMessage(receiver, "GetAndroidMsg", text);
        }, "host-answer");
        answer.setDaemon(true);
        answer.start();
    }

    public static int receivedCount() {
        synchronized (received) {
            return received.size();
        }
    }
}
