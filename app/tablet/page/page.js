"use strict";
// The questionnaire on a tablet. Every choice goes to the clinic's computer at once and in order;
// a choice that cannot be sent is kept and sent again until it arrives.
(function () {
    const ITEMS = 13;
    const REVIEW = ITEMS + 1;
    const screens = ["pairScreen", "itemScreen", "reviewScreen", "doneScreen", "closedScreen"];
    const $ = (id) => document.getElementById(id);
    const persian = (n) => String(n).replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);
    const answerButtons = Array.from(document.querySelectorAll(".answer"));
    const answerText = {};
    answerButtons.forEach((b) => { answerText[b.dataset.value] = b.textContent; });

    let items = [];
    let answers = new Array(ITEMS).fill(-1);
    let at = 1;
    let paired = false;
    let finished = false;
    const queue = [];
    let sending = false;

    function show(name) {
        screens.forEach((s) => { $(s).hidden = s !== name; });
    }

    function finish(screen, message) {
        finished = true;
        queue.length = 0;
        if (message)
            $("closedMessage").textContent = message;
        show(screen);
        // The answers are behind the subject now: going back shows this page again.
        history.replaceState(null, "", "/");
        history.pushState(null, "", "/");
        window.onpopstate = () => history.pushState(null, "", "/");
    }

    async function call(method, path, body) {
        const options = { method: method, credentials: "same-origin", cache: "no-store", headers: {} };
        if (body !== undefined) {
            options.headers["Content-Type"] = "application/json";
            options.body = JSON.stringify(body);
        }
        const response = await fetch(path, options);
        let data = {};
        try { data = await response.json(); } catch (e) { data = {}; }
        return { status: response.status, data: data };
    }

    function apply(data) {
        if (data.items)
            items = data.items;
        if (data.answers)
            answers = data.answers.slice();
        if (data.state === "submitted")
            return finish("doneScreen");
        if (data.state === "closed")
            return finish("closedScreen");
        paired = true;
        at = data.at || 1;
        render();
    }

    function render() {
        if (finished)
            return;
        const done = answers.filter((a) => a >= 0).length;
        $("progressFill").style.width = (100 * done / ITEMS) + "%";
        $("progress").setAttribute("aria-valuenow", String(done));
        $("progress").setAttribute("aria-valuetext", persian(done) + " از " + persian(ITEMS) + " پاسخ");
        if (at === REVIEW)
            return renderReview();
        show("itemScreen");
        $("itemNumber").textContent = "سوال " + persian(at) + " از " + persian(ITEMS);
        $("itemText").textContent = items[at - 1] || "";
        answerButtons.forEach((b) => {
            b.setAttribute("aria-checked", String(Number(b.dataset.value) === answers[at - 1]));
        });
        $("backButton").disabled = at === 1;
    }

    function renderReview() {
        show("reviewScreen");
        const list = $("reviewList");
        list.textContent = "";
        let missing = 0;
        for (let i = 1; i <= ITEMS; ++i) {
            const li = document.createElement("li");
            const b = document.createElement("button");
            b.type = "button";
            const a = answers[i - 1];
            if (a < 0) {
                ++missing;
                b.classList.add("unanswered");
            }
            b.textContent = (items[i - 1] || "") + " — " + (a >= 0 ? answerText[a] : "بی‌پاسخ");
            b.addEventListener("click", () => go(i));
            li.appendChild(b);
            list.appendChild(li);
        }
        $("submitButton").disabled = missing > 0;
        $("reviewMessage").textContent =
            missing > 0 ? persian(missing) + " سوال بی‌پاسخ مانده است؛ برای پاسخ دادن روی آن بزنید." : "";
    }

    // Sends the queued changes one after another; a lost connection keeps them and tries again.
    async function pump() {
        if (sending)
            return;
        sending = true;
        while (queue.length > 0 && !finished) {
            const op = queue[0];
            let result;
            try {
                result = await call("POST", op.path, op.body);
            } catch (e) {
                $("offline").hidden = false;
                await new Promise((r) => setTimeout(r, 1000));
                continue;
            }
            $("offline").hidden = true;
            queue.shift();
            if (result.status === 200) {
                if (op.path === "/api/submit")
                    apply(result.data);
            } else if (result.status === 401) {
                finish("closedScreen", "این تبلت دیگر به جلسه‌ای وصل نیست. لطفاً تبلت را به مسئول آزمون برگردانید.");
            } else if (result.data.state === "closed" || result.data.state === "submitted") {
                apply(result.data);
            } else if (op.path === "/api/submit") {
                $("reviewMessage").textContent = result.data.message || "ثبت نشد؛ دوباره تلاش کنید.";
                $("submitButton").disabled = false;
            }
        }
        sending = false;
    }

    function send(path, body) {
        queue.push({ path: path, body: body });
        pump();
    }

    function choose(value) {
        if (at < 1 || at > ITEMS)
            return;
        answers[at - 1] = value;
        render();
        send("/api/answer", { item: at, value: value });
    }

    function go(place) {
        at = Math.max(1, Math.min(REVIEW, place));
        render();
        send("/api/move", { at: at });
    }

    answerButtons.forEach((b) => b.addEventListener("click", () => choose(Number(b.dataset.value))));
    $("nextButton").addEventListener("click", () => go(at + 1));
    $("backButton").addEventListener("click", () => go(at - 1));
    $("reviewBackButton").addEventListener("click", () => go(ITEMS));
    $("submitButton").addEventListener("click", () => {
        $("submitButton").disabled = true;
        send("/api/submit", {});
    });
    // Keys: the digits 0 to 4 choose, the arrows move as the page reads (right is back).
    document.addEventListener("keydown", (event) => {
        if ($("itemScreen").hidden || event.altKey || event.ctrlKey || event.metaKey)
            return;
        const digit = "01234".indexOf(event.key) >= 0 ? "01234".indexOf(event.key) : "۰۱۲۳۴".indexOf(event.key);
        if (event.key.length === 1 && digit >= 0) {
            choose(digit);
            event.preventDefault();
        } else if (event.key === "ArrowLeft" && event.target.tagName !== "BUTTON") {
            go(at + 1);
        } else if (event.key === "ArrowRight" && event.target.tagName !== "BUTTON") {
            go(at - 1);
        }
    });

    $("pairForm").addEventListener("submit", async (event) => {
        event.preventDefault();
        $("pairMessage").textContent = "";
        $("pairButton").disabled = true;
        try {
            const result = await call("POST", "/api/pair", { code: $("pairCode").value.trim() });
            if (result.status === 200) {
                apply(result.data);
                watch();
            } else {
                $("pairMessage").textContent = result.data.message || "رمز پذیرفته نشد.";
                if (result.data.state === "closed")
                    $("pairCode").disabled = true;
            }
        } catch (e) {
            $("pairMessage").textContent = "ارتباط با رایانه کلینیک برقرار نیست؛ دوباره تلاش کنید.";
        }
        $("pairButton").disabled = $("pairCode").disabled;
    });

    // A held request that the computer answers when the session ends (or after a while, to ask again).
    async function watch() {
        while (!finished) {
            try {
                const result = await call("GET", "/api/wait");
                if (result.status === 401 && paired)
                    return finish("closedScreen");
                if (result.data.state === "closed" || result.data.state === "submitted")
                    return apply(result.data);
                if (result.status !== 200)
                    await new Promise((r) => setTimeout(r, 2000));
            } catch (e) {
                await new Promise((r) => setTimeout(r, 2000));
            }
        }
    }

    async function begin() {
        for (;;) {
            try {
                const result = await call("GET", "/api/state");
                $("offline").hidden = true;
                if (result.status === 200 || result.status === 410) {
                    apply(result.data);
                    if (!finished)
                        watch();
                } else {
                    show("pairScreen");
                    $("pairCode").focus();
                }
                return;
            } catch (e) {
                $("offline").hidden = false;
                await new Promise((r) => setTimeout(r, 1000));
            }
        }
    }
    begin();
})();
