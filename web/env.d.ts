/// <reference types="vite/client" />

declare const __KV_VERSION__: string;
declare const __KV_UPDATE_HOST__: string;
declare const __KV_WEBSITE__: string;
declare const __KV_PUBLISHER__: string;
declare const __KV_GOOGLE_TOKEN_HOST__: string;
declare const __KV_GOOGLE_API_HOST__: string;
declare const __KV_GOOGLE_CLIENT_ID__: string;
declare const __KV_GOOGLE_CLIENT_SECRET__: string;
declare const __KV_GOOGLE_ACCOUNT_HOST__: string;
