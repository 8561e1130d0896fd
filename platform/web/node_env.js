// node_env.js: a program of the web build run under node (the tests) sees node's
// environment, as a native program sees its own (the web runtime starts with its own).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
    if (typeof process === 'object' && process.env) Object.assign(ENV, process.env);
});
