// The survey callables live in the service's default region, so they have a functions client of their own.
import { callableClient, type CallableClient } from './callables';
import { initializeService } from './service';

export async function surveysClient(): Promise<CallableClient> {
  return callableClient((await initializeService()).surveysFunctions);
}
